// The action log as the system tab shows it.
export const kActionLabels: Record<string, string> = {
  session_start: "شروع بازی",
  session_plan: "تغییر تعداد دسته",
  session_pause: "توقف موقت",
  session_resume: "ادامه بازی",
  session_transfer: "انتقال میز",
  session_start_time: "تغییر ساعت شروع",
  session_cancel: "لغو بازی",
  checkout: "تسویه میز",
  sale: "فروش مستقیم بوفه",
  bill_pay: "پرداخت فاکتور",
  bill_void: "ابطال فاکتور",
  wallet: "کیف پول",
  debt: "تسویه نسیه",
  expense: "هزینه",
  workday_close: "پایان روز کاری",
  settings: "تغییر تنظیمات",
  station: "ایستگاه",
  tariff: "تعرفه",
  product: "کالا",
  stock: "اصلاح موجودی",
  customer: "مشتری",
  user: "کاربر",
  login: "ورود کاربر",
  backup: "پشتیبان‌گیری",
  restore: "بازیابی پشتیبان",
  shutdown: "خروج از برنامه",
};

export const actionLabel = (key: string): string =>
  Object.prototype.hasOwnProperty.call(kActionLabels, key) ? kActionLabels[key] : key;

export const detailsText = (details: unknown): string =>
  typeof details === "string" ? details : (JSON.stringify(details) ?? "");
