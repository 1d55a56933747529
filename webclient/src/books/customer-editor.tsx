// A customer made or edited: phone, name, a lasting discount and a note.
import { useState } from "preact/hooks";
import { UserPlus } from "lucide-preact";

import type { Customer, CustomerAnswer } from "../lib/records";
import { useOperation, useServices } from "../ui/context";
import { Field, Modal, NumberInput, PhoneInput, SaveFoot, TextInput } from "../ui/ui";
import { discountOf } from "./books";

export function CustomerEditor(props: {
  customer: Customer | null;
  onClose(): void;
  onSaved(customer: Customer): void;
}) {
  const { api } = useServices();
  const op = useOperation();
  const c = props.customer;
  const [phone, setPhone] = useState(c?.phone ?? "");
  const [name, setName] = useState(c?.name ?? "");
  const [discount, setDiscount] = useState(c?.discount_percent ?? 0);
  const [note, setNote] = useState(c?.note ?? "");
  const blank = phone.trim() === "" && name.trim() === "";
  const save = () => {
    const body = { phone, name, note, discount_percent: discountOf(discount) };
    return op.run(
      () =>
        c ? api.put<CustomerAnswer>(`/api/customers/${c.id}`, body) : api.post<CustomerAnswer>("/api/customers", body),
      {
        success: c ? "اطلاعات مشتری ذخیره شد" : "مشتری جدید ثبت شد",
        after: (r) => props.onSaved(r.customer),
      },
    );
  };
  return (
    <Modal
      class="bk-form"
      title={c ? "ویرایش مشتری" : "مشتری جدید"}
      icon={<UserPlus size={20} />}
      onClose={props.onClose}
      footer={<SaveFoot label="ذخیره" busy={op.busy} disabled={blank} onSave={save} onCancel={props.onClose} />}
    >
      <Field label="شماره موبایل" hint="برای شناسایی مشتری در دفعات بعد">
        <PhoneInput value={phone} onChange={setPhone} />
      </Field>
      <Field label="نام (اختیاری)">
        <TextInput value={name} onChange={setName} placeholder="مثلاً: سارا احمدی" />
      </Field>
      <Field label="تخفیف دائمی" hint="روی هزینه بازی اعمال می‌شود">
        <NumberInput value={discount} onChange={setDiscount} suffix="٪" />
      </Field>
      <Field label="یادداشت">
        <TextInput value={note} onChange={setNote} placeholder="مثلاً: بازی مورد علاقه FIFA" />
      </Field>
    </Modal>
  );
}
