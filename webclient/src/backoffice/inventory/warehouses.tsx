// The shop's warehouses: each kept one in a row of its own, and a new one.
import { useState } from "preact/hooks";

import type { Warehouse } from "../../lib/records";
import { useServices, useStore, type OperationState } from "../../ui/context";
import { Button, Modal } from "../../ui/ui";

function WarehouseRow(props: { warehouse: Warehouse; op: OperationState }) {
  const { store, api } = useServices();
  const w = props.warehouse;
  const [name, setName] = useState(w.name);
  const remove = async () => {
    if (
      await store.confirm({
        title: "حذف انبار",
        text: "انبار «" + w.name + "» حذف شود؟ ابتدا کالاهای این انبار را منتقل یا حذف کنید.",
        okText: "حذف شود",
        danger: true,
      })
    )
      await props.op.run(() => api.del(`/api/warehouses/${w.id}`), { success: "انبار حذف شد", reload: "stock" });
  };
  return (
    <div class="editor-row warehouse" data-warehouse={w.id}>
      <input
        class="input"
        maxLength={60}
        aria-label={"نام انبار «" + w.name + "»"}
        value={name}
        onInput={(e) => setName(e.currentTarget.value)}
      />
      <Button
        size="sm"
        disabled={!name.trim()}
        busy={props.op.busy}
        onClick={() =>
          void props.op.run(() => api.put(`/api/warehouses/${w.id}`, { name: name.trim() }), {
            success: "انبار ذخیره شد",
            reload: "stock",
          })
        }
      >
        ذخیره انبار
      </Button>
      <Button size="sm" variant="danger" busy={props.op.busy} onClick={() => void remove()}>
        حذف انبار
      </Button>
    </div>
  );
}

export function WarehousesDialog(props: { op: OperationState; onClose(): void }) {
  const { api } = useServices();
  const warehouses = useStore((s) => s.list("warehouses"));
  const [name, setName] = useState("");
  const add = () =>
    props.op.run(() => api.post("/api/warehouses", { name: name.trim() }), {
      success: "انبار ذخیره شد",
      reload: "stock",
      after: () => setName(""),
    });
  return (
    <Modal
      title="انبارهای مجموعه"
      onClose={props.onClose}
      footer={
        <Button variant="ghost" onClick={props.onClose}>
          بستن
        </Button>
      }
    >
      <p class="muted">هر کالا به یک انبار تعلق دارد. محل کالا را از فرم ویرایش آن تغییر دهید.</p>
      <div class="editor-rows warehouse-rows">
        {warehouses.map((w) => (
          <WarehouseRow key={`${w.id}-${w.name}`} warehouse={w} op={props.op} />
        ))}
        <div class="editor-row warehouse new-warehouse">
          <input
            class="input"
            maxLength={60}
            aria-label="نام انبار جدید"
            placeholder="نام انبار جدید"
            value={name}
            onInput={(e) => setName(e.currentTarget.value)}
          />
          <Button size="sm" disabled={!name.trim()} busy={props.op.busy} onClick={() => void add()}>
            افزودن
          </Button>
        </div>
      </div>
    </Modal>
  );
}
