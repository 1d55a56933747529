// The backup tab's rules: which files may be restored, the typed word that
// unlocks a restore, and the list as it is shown.
import type { BackupItem } from "../lib/records";

export const kRestoreWord = "بازیابی";

export const restorableName = (name: string): boolean => /\.(db|sqlite|sqlite3)$/i.test(name);
export const restoreWordTyped = (typed: string): boolean => typed.trim() === kRestoreWord;
export const beforeRestore = (name: string): boolean => /pre-restore/i.test(name);

export function newestFirst(items: BackupItem[]): BackupItem[] {
  return items.slice().sort((a, b) => b.created_at - a.created_at);
}

export const totalSize = (items: BackupItem[]): number => items.reduce((sum, b) => sum + (Number(b.size) || 0), 0);

export const downloadHref = (name: string): string => "/api/backups/" + encodeURIComponent(name);
