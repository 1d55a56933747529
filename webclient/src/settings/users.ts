// Who may hold the shop when logins are required: the rules the users tab
// applies before it sends anything (the server holds the same line).
import type { User } from "../lib/records";

type Person = Pick<User, "id" | "name" | "role" | "active" | "has_pin">;

export const usableAdmins = <U extends Person>(users: U[]): U[] =>
  users.filter((u) => u.active && u.role === "admin" && u.has_pin);
export const usersWithoutPin = <U extends Person>(users: U[]): U[] => users.filter((u) => u.active && !u.has_pin);

const names = (users: Person[]) => users.map((u) => u.name).join("، ");

export interface Refusal {
  message: string;
  ms: number;
}

// Turning the required login on.
export function loginRefusal(users: Person[]): Refusal | null {
  if (usableAdmins(users).length === 0)
    return { message: "برای فعال کردن ورود، ابتدا حداقل یک «مدیر» فعال با رمز بسازید", ms: 5000 };
  const bare = usersWithoutPin(users);
  if (bare.length)
    return { message: "ابتدا برای این کاربران رمز تعیین کنید یا غیرفعالشان کنید: " + names(bare), ms: 6000 };
  return null;
}

// Saving the tab with logins on in the draft.
export function saveRefusal(users: Person[]): string {
  if (usableAdmins(users).length === 0) return "هیچ مدیر فعالی با رمز وجود ندارد";
  const bare = usersWithoutPin(users);
  return bare.length ? "ابتدا برای این کاربران رمز تعیین کنید یا غیرفعالشان کنید: " + names(bare) : "";
}

export function deleteRefusal(user: Person, users: Person[], loginOn: boolean): string {
  return user.role === "admin" && loginOn && usableAdmins(users).length <= 1
    ? "آخرین مدیر قابل حذف نیست؛ ابتدا ورود با رمز را غیرفعال کنید یا مدیر دیگری بسازید"
    : "";
}

// The server keeps a user's name to 60 characters; the editor takes no more.
export const kUserNameMax = 60;

export interface UserForm {
  name: string;
  role: string;
  pin: string;
  active: boolean;
}

// The editor's checks, and the body it sends: the PIN only when one was typed.
export function userFormError(form: UserForm, isNew: boolean): string {
  if (form.name.trim() === "") return "نام کاربر را وارد کنید";
  if (form.pin !== "" && form.pin.length < 4) return "رمز باید ۴ تا ۸ رقم باشد";
  if (isNew && form.pin === "") return "برای کاربر جدید یک رمز عددی تعیین کنید";
  return "";
}

export function userBody(form: UserForm): { name: string; role: string; active: boolean; pin?: string } {
  const body: { name: string; role: string; active: boolean; pin?: string } = {
    name: form.name.trim(),
    role: form.role,
    active: form.active,
  };
  if (form.pin !== "") body.pin = form.pin;
  return body;
}
