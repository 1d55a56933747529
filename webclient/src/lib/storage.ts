// What the shell says while the server's store refuses the shop's writes
// (the live state's and the bootstrap's `storage`): why, and what to do.
// The causes are the server's; one this client does not know still says
// that changes are not saved.

export interface StorageNotice {
  title: string;
  text: string;
}

const kNotices: Record<string, StorageNotice> = {
  // A write met a full disk; one may land once space is freed.
  full: {
    title: "فضای دیسک پر است",
    text: "تغییرات ذخیره نمی‌شوند. فضای دیسک را آزاد کنید و دوباره تلاش کنید.",
  },
  // Opened for reading only: the disk was full when the program started.
  opened_full: {
    title: "برنامه فقط برای مشاهده باز است",
    text: "هنگام اجرای برنامه فضای دیسک پر بود و تغییرات ذخیره نمی‌شوند. فضای دیسک را آزاد کنید و برنامه را دوباره اجرا کنید.",
  },
  // The file or its file system takes no writes.
  read_only: {
    title: "برنامه فقط برای مشاهده باز است",
    text: "فایل داده‌ها فقط خواندنی است و تغییرات ذخیره نمی‌شوند. اجازهٔ نوشتن در پوشهٔ داده‌ها را بدهید و برنامه را دوباره اجرا کنید.",
  },
};

const kUnknown: StorageNotice = {
  title: "تغییرات ذخیره نمی‌شوند",
  text: "سرور نمی‌تواند روی دیسک بنویسد. پوشهٔ داده‌ها را بررسی کنید و برنامه را دوباره اجرا کنید.",
};

// The notice for the server's word, none while the store takes the writes.
export function storageNotice(storage: string | null | undefined): StorageNotice | null {
  if (!storage) return null;
  return kNotices[storage] ?? kUnknown;
}

// The newest word on it: the live state's once one has come (it is polled,
// and says when the writes land again), else the bootstrap's.
export function storageOf(
  state: { storage: string | null } | null,
  boot: { storage: string | null } | null,
): string | null {
  return state ? state.storage : (boot?.storage ?? null);
}
