// The users tab: the required login with its guards, the two roles, the
// user cards and the one user editor.
import { useRef, useState } from "preact/hooks";
import { Crown, KeyRound, Pencil, Plus, Trash2, UserRound } from "lucide-preact";

import { digitsOnly } from "../lib/pin";
import type { User, UserList } from "../lib/records";
import { useLoad, useOperation, useServices, useStore } from "../ui/context";
import { useRadioGroup } from "../ui/radio";
import { Button, Callout, Field, Modal, SaveFoot, Toggle } from "../ui/ui";
import { Row, SaveBar, Section, useSettingsDraft, type TabProps } from "./frame";
import {
  deleteRefusal,
  kUserNameMax,
  loginRefusal,
  saveRefusal,
  userBody,
  userFormError,
  usableAdmins,
  usersWithoutPin,
  type UserForm,
} from "./users";

const roleLabel = (role: string) => (role === "admin" ? "مدیر" : "اپراتور");
const kNotAllowed = "مجاز نیست";
const kRoles = [
  { value: "admin", title: "مدیر", text: "دسترسی کامل" },
  { value: "operator", title: "اپراتور", text: "فقط کار روزانه" },
];
const kRoleValues = kRoles.map((r) => r.value);

function UserEditor({ user, onClose, onSaved }: { user: User | null; onClose(): void; onSaved(): void }) {
  const { store, api } = useServices();
  const op = useOperation();
  const name = useRef<HTMLInputElement>(null);
  const [form, setForm] = useState<UserForm>({
    name: user?.name ?? "",
    role: user?.role ?? "operator",
    pin: "",
    active: user?.active ?? true,
  });
  const set = (patch: Partial<UserForm>) => setForm((f) => ({ ...f, ...patch }));
  const roles = useRadioGroup(kRoleValues, form.role, (role) => set({ role }));
  const save = () => {
    const error = userFormError(form, !user);
    if (error) {
      store.toast(error, "warn");
      return;
    }
    void op.run(
      () => (user ? api.put(`/api/users/${user.id}`, userBody(form)) : api.post("/api/users", userBody(form))),
      {
        success: user ? "کاربر ویرایش شد" : "کاربر اضافه شد",
        after: () => {
          onSaved();
          onClose();
        },
      },
    );
  };
  return (
    <Modal
      title={user ? "ویرایش کاربر" : "کاربر جدید"}
      onClose={onClose}
      initialFocus={name}
      footer={<SaveFoot label={user ? "ذخیره" : "افزودن کاربر"} busy={op.busy} onSave={save} onCancel={onClose} />}
    >
      <Field label="نام">
        <input
          ref={name}
          class="input"
          maxLength={kUserNameMax}
          value={form.name}
          placeholder="مثلاً علی (شیفت شب)"
          onInput={(e) => set({ name: e.currentTarget.value })}
        />
      </Field>
      <div class="field">
        <span class="field-label">نقش</span>
        <div class="choice-cards" aria-label="نقش" {...roles.group}>
          {kRoles.map((r) => (
            <button
              type="button"
              key={r.value}
              {...roles.radio(r.value)}
              class={form.role === r.value ? "choice-card active" : "choice-card"}
            >
              <strong>{r.title}</strong>
              <small>{r.text}</small>
            </button>
          ))}
        </div>
      </div>
      <Field label={user ? "رمز جدید (خالی = بدون تغییر)" : "رمز عددی (PIN)"} hint="۴ تا ۸ رقم">
        <input
          class="input as-typed pin-input"
          type="password"
          dir="ltr"
          inputMode="numeric"
          autoComplete="new-password"
          placeholder="••••"
          value={form.pin}
          onInput={(e) => {
            const kept = digitsOnly(e.currentTarget.value, 8);
            e.currentTarget.value = kept;
            set({ pin: kept });
          }}
        />
      </Field>
      <Toggle
        checked={form.active}
        label={form.active ? "فعال" : "غیرفعال (نمی‌تواند وارد شود)"}
        onChange={(v) => set({ active: v })}
      />
    </Modal>
  );
}

export function UsersTab({ onDirty }: TabProps) {
  const { store, api } = useServices();
  const me = useStore((s) => s.user?.id ?? 0);
  const [editing, setEditing] = useState<User | "new" | null>(null);
  const op = useOperation();
  const list = useLoad(
    async () => {
      const r = await api.get<UserList>("/api/users");
      return Array.isArray(r.items) ? r.items : [];
    },
    [],
    { failed: () => [] },
  );
  const users = list.data ?? [];
  const load = list.load;

  const form = useSettingsDraft(["security"], onDirty, (d) => {
    if (d.security.require_login !== true) return { draft: d };
    const refusal = saveRefusal(users);
    return refusal ? { warn: refusal } : { draft: d };
  });
  const loginOn = form.draft.security.require_login === true;
  const save = () =>
    form.save(
      async (d) =>
        d.security.require_login !== true ||
        (await store.confirm({
          title: "فعال‌سازی ورود با رمز",
          text: "از این پس برای کار با برنامه باید کاربر را انتخاب و رمز را وارد کنید. ادامه می‌دهید؟",
          okText: "فعال شود",
        })),
    );
  // A refused turn drawn afresh: the box itself has already flipped.
  const [refused, setRefused] = useState(0);
  const turn = (on: boolean) => {
    if (on) {
      const refusal = loginRefusal(users);
      if (refusal) {
        store.toast(refusal.message, "warn", refusal.ms);
        setRefused((n) => n + 1);
        return;
      }
    }
    form.set("security", { require_login: on });
  };
  const remove = async (u: User) => {
    const refusal = deleteRefusal(u, users, loginOn);
    if (refusal) {
      store.toast(refusal, "warn", 5000);
      return;
    }
    const ok = await store.confirm({
      title: "حذف کاربر",
      text: "کاربر «" + u.name + "» حذف شود؟",
      okText: "حذف",
      danger: true,
    });
    if (ok) await op.run(() => api.del(`/api/users/${u.id}`), { success: "کاربر حذف شد", after: load });
  };

  const usable = usableAdmins(users);
  const bare = usersWithoutPin(users);
  return (
    <>
      <Section title="ورود با رمز" icon={<KeyRound size={20} class="glow-icon" />}>
        <Row label="برای کار با برنامه، ورود با رمز لازم باشد">
          <Toggle key={refused} checked={loginOn} onChange={turn} />
        </Row>
        {usable.length === 0 && (
          <Callout>برای فعال کردن ورود، حداقل یک کاربر با نقش «مدیر»، فعال و دارای رمز لازم است.</Callout>
        )}
        {bare.length > 0 && (
          <Callout>
            {"کاربران فعالِ بدون رمز: " +
              bare.map((u) => u.name).join("، ") +
              " — قبل از فعال کردن ورود با رمز، برای آن‌ها رمز بگذارید یا غیرفعالشان کنید."}
          </Callout>
        )}
        <SaveBar form={{ ...form, save }} />
      </Section>
      <div class="role-cards">
        <div class="panel role-card">
          <h3>
            <Crown size={18} /> مدیر
          </h3>
          <ul>
            <li>همه امکانات برنامه</li>
            <li>تنظیمات، تعرفه‌ها، ایستگاه‌ها، کالاها</li>
            <li>ابطال فاکتور، بازیابی پشتیبان</li>
          </ul>
        </div>
        <div class="panel role-card">
          <h3>
            <UserRound size={18} /> اپراتور
          </h3>
          <ul>
            <li>شروع/پایان بازی، تسویه، فروش بوفه</li>
            <li>مشتریان، کیف پول، تسویه نسیه، هزینه‌ها، پایان روز</li>
            <li>
              {/* Struck out reads as allowed to a reader and to an eye that misses the line: the word says it. */}
              <span class="warn-text">{kNotAllowed + ": "}</span>
              <s class="muted">تنظیمات، ابطال فاکتور، بازیابی پشتیبان</s>
            </li>
          </ul>
        </div>
      </div>
      <Section
        title="کاربران"
        actions={
          <Button size="sm" icon={<Plus size={16} />} onClick={() => setEditing("new")}>
            کاربر جدید
          </Button>
        }
      >
        <div class="user-cards">
          {users.map((u) => (
            <div class={u.active ? "user-card" : "user-card inactive"} key={u.id} data-user={u.id}>
              <span class={u.role === "admin" ? "role-icon tone-accent" : "role-icon tone-cyan"}>
                {u.role === "admin" ? <Crown size={20} /> : <UserRound size={20} />}
              </span>
              <div class="user-main">
                <strong>
                  {u.name}
                  {u.id === me ? " (شما)" : ""}
                </strong>
                <span class="user-badges">
                  <span class="chip">{roleLabel(u.role)}</span>
                  <span class={u.has_pin ? "chip tone-ok" : "chip tone-warn"}>
                    {u.has_pin ? "رمز دارد" : "بدون رمز"}
                  </span>
                  {!u.active && <span class="chip tone-danger">غیرفعال</span>}
                </span>
              </div>
              <span class="row-buttons">
                <Button
                  variant="ghost"
                  size="sm"
                  title="ویرایش"
                  aria-label={"ویرایش " + u.name}
                  icon={<Pencil size={16} />}
                  onClick={() => setEditing(u)}
                />
                <Button
                  variant="ghost"
                  size="sm"
                  title="حذف"
                  aria-label={"حذف " + u.name}
                  icon={<Trash2 size={16} />}
                  busy={op.busy}
                  onClick={() => void remove(u)}
                />
              </span>
            </div>
          ))}
        </div>
      </Section>
      {editing && (
        <UserEditor
          user={editing === "new" ? null : editing}
          onClose={() => setEditing(null)}
          onSaved={() => void load()}
        />
      )}
    </>
  );
}
