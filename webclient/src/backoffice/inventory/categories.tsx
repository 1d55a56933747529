// The buffet's categories: each kept one in a row of its own, and a new one.
import { useState } from "preact/hooks";

import { digits, typedNumber } from "../../lib/format";
import type { Category } from "../../lib/records";
import { useServices, useStore, type OperationState } from "../../ui/context";
import { Button, Modal } from "../../ui/ui";
import { finite } from "../chart-math";
import { firstChars } from "./rules";

function CategoryRow(props: { category: Category; count: number; op: OperationState }) {
  const { store, api } = useServices();
  const c = props.category;
  const [d, setD] = useState({ icon: c.icon, name: c.name, color: c.color || "#00e5ff", sort: c.sort });
  const save = () => {
    if (!d.name.trim()) return store.toast("نام دسته را وارد کنید", "warn");
    return props.op.run(
      () =>
        api.put(`/api/categories/${c.id}`, {
          name: d.name.trim(),
          icon: firstChars(d.icon, 4),
          color: d.color,
          sort: Math.round(finite(d.sort)),
        }),
      { success: "دسته ذخیره شد", reload: "stock" },
    );
  };
  const remove = async () => {
    const text = props.count
      ? "«" +
        c.name +
        "» " +
        digits(props.count) +
        " کالا دارد. با حذف دسته، این کالاها بدون دسته می‌شوند. ادامه می‌دهید؟"
      : "دسته «" + c.name + "» حذف شود؟";
    if (await store.confirm({ title: "حذف دسته", text, okText: "حذف شود", danger: true }))
      await props.op.run(() => api.del(`/api/categories/${c.id}`), { success: "دسته حذف شد", reload: "stock" });
  };
  return (
    <div class="editor-row" data-category={c.id}>
      <input
        class="input icon-box"
        aria-label={"آیکن دسته «" + c.name + "»"}
        value={d.icon}
        onInput={(e) => setD({ ...d, icon: firstChars(e.currentTarget.value, 4) })}
      />
      <input
        class="input"
        aria-label="نام دسته"
        maxLength={40}
        value={d.name}
        onInput={(e) => setD({ ...d, name: e.currentTarget.value })}
      />
      <input
        type="color"
        title="رنگ"
        aria-label={"رنگ دسته «" + c.name + "»"}
        value={d.color}
        onInput={(e) => setD({ ...d, color: e.currentTarget.value })}
      />
      <input
        class="input sort-box"
        title="ترتیب"
        aria-label={"ترتیب دسته «" + c.name + "»"}
        inputMode="numeric"
        value={digits(d.sort)}
        onInput={(e) => setD({ ...d, sort: typedNumber(e.currentTarget.value) })}
      />
      <Button size="sm" busy={props.op.busy} onClick={() => void save()}>
        ذخیره
      </Button>
      <Button size="sm" variant="danger" busy={props.op.busy} onClick={() => void remove()}>
        حذف
      </Button>
    </div>
  );
}

export function CategoriesDialog(props: { op: OperationState; onClose(): void }) {
  const { store, api } = useServices();
  const { categories, products } = useStore((s) => ({
    categories: s.list("categories"),
    products: s.list("products"),
  }));
  const fresh = (order: number) => ({ icon: "🍿", name: "", color: "#00e5ff", sort: order });
  const [d, setD] = useState(() => fresh(categories.length));
  const add = () => {
    if (!d.name.trim()) return store.toast("نام دسته را وارد کنید", "warn");
    return props.op.run(
      () =>
        api.post("/api/categories", {
          name: d.name.trim(),
          icon: firstChars(d.icon, 4),
          color: d.color,
          sort: Math.round(finite(d.sort)),
        }),
      { success: "دسته اضافه شد", reload: "stock", after: () => setD(fresh(store.list("categories").length)) },
    );
  };
  return (
    <Modal
      title="دسته‌بندی‌های بوفه"
      size="lg"
      onClose={props.onClose}
      footer={
        <Button variant="ghost" onClick={props.onClose}>
          بستن
        </Button>
      }
    >
      <div class="editor-rows category-rows">
        <div class="editor-row editor-head" aria-hidden="true">
          <span>آیکن</span>
          <span>نام دسته</span>
          <span>رنگ</span>
          <span>ترتیب</span>
        </div>
        {categories.length === 0 && <p class="muted">هنوز دسته‌ای ساخته نشده است.</p>}
        {categories.map((c) => (
          <CategoryRow
            key={`${c.id}-${c.name}-${c.icon}-${c.color}-${c.sort}`}
            category={c}
            count={products.filter((p) => p.category_id === c.id).length}
            op={props.op}
          />
        ))}
        <div class="editor-row new-category" onKeyDown={(e) => e.key === "Enter" && void add()}>
          <input
            class="input icon-box"
            aria-label="آیکن دسته جدید"
            value={d.icon}
            onInput={(e) => setD({ ...d, icon: firstChars(e.currentTarget.value, 4) })}
          />
          <input
            class="input"
            aria-label="نام دسته جدید"
            maxLength={40}
            placeholder="نام دسته جدید (مثلاً کافی‌شاپ)"
            value={d.name}
            onInput={(e) => setD({ ...d, name: e.currentTarget.value })}
          />
          <input
            type="color"
            title="رنگ"
            aria-label="رنگ دسته جدید"
            value={d.color}
            onInput={(e) => setD({ ...d, color: e.currentTarget.value })}
          />
          <input
            class="input sort-box"
            title="ترتیب"
            aria-label="ترتیب دسته جدید"
            inputMode="numeric"
            value={digits(d.sort)}
            onInput={(e) => setD({ ...d, sort: typedNumber(e.currentTarget.value) })}
          />
          <Button size="sm" busy={props.op.busy} onClick={() => void add()}>
            افزودن
          </Button>
        </div>
        <div class="quick-row">
          {(
            [
              ["🧊", "یخچال"],
              ["🍫", "تنقلات"],
              ["☕", "کافی‌شاپ"],
              ["🍔", "غذا"],
              ["✨", "خدمات ویژه"],
            ] as const
          ).map(([icon, name]) => (
            <Button key={name} size="sm" variant="ghost" onClick={() => setD({ ...d, icon, name })}>
              {icon + " " + name}
            </Button>
          ))}
        </div>
      </div>
    </Modal>
  );
}
