// The backup tab: the copies with their download, deletion and restore, a
// copy made now, a restore from an uploaded file, and the automatic backups.
import { useRef, useState } from "preact/hooks";
import { DatabaseBackup, Download, FolderOpen, RotateCcw, Trash2, Upload } from "lucide-preact";

import { errorText, RequestError } from "../lib/api";
import { dateTime } from "../lib/calendar";
import { digits, kSep, sizeText } from "../lib/format";
import type { BackupItem, BackupList } from "../lib/records";
import { useLoad, useOperation, useServices } from "../ui/context";
import { Button, Callout, Field, Modal, SaveFoot, TextInput, Toggle } from "../ui/ui";
import {
  beforeRestore,
  downloadHref,
  kRestoreWord,
  newestFirst,
  restorableName,
  restoreWordTyped,
  totalSize,
} from "./backups";
import { HeldNumber, Row, SaveBar, Section, useSettingsDraft, type TabProps } from "./frame";
import { keepOf } from "./model";

type Source = { name: string } | { file: File };

function RestoreDialog({ source, onClose, onDone }: { source: Source; onClose(): void; onDone(): void }) {
  const { store, api } = useServices();
  const op = useOperation(5000);
  const word = useRef<HTMLInputElement>(null);
  const [typed, setTyped] = useState("");
  const label = "name" in source ? source.name : source.file.name;
  const go = () => {
    if (!restoreWordTyped(typed)) return;
    void op.run(
      async () => {
        if ("file" in source) {
          const form = new FormData();
          form.append("file", source.file, source.file.name);
          await api.upload("/api/backups/restore", form);
        } else {
          await api.post("/api/backups/restore", { name: source.name });
        }
      },
      {
        after: async () => {
          store.toast("اطلاعات با موفقیت بازیابی شد", "success", 4500);
          onClose();
          onDone();
          await store.reloadAll().catch(() => undefined);
        },
        failed: (e) => {
          // The operation toasts the server's words; a failure without any gets the tab's own.
          if (!errorText(e)) store.toast("بازیابی انجام نشد", "error", 5000);
        },
      },
    );
  };
  return (
    <Modal
      title="بازیابی اطلاعات"
      icon={<RotateCcw size={20} class="danger-icon" />}
      onClose={onClose}
      initialFocus={word}
      footer={
        <SaveFoot
          label="بازیابی کن"
          busy={op.busy}
          disabled={!restoreWordTyped(typed)}
          variant="danger"
          onSave={go}
          onCancel={onClose}
        />
      }
    >
      <Callout type="danger">
        همه اطلاعات فعلی این محیط با نسخهٔ انتخاب‌شده جایگزین می‌شود. پیش از بازیابی، از وضعیت فعلی یک نسخه پشتیبان گرفته
        می‌شود.
      </Callout>
      <p class="restore-logout">
        پس از بازیابی، همهٔ کاربران در همهٔ دستگاه‌ها از حساب خود خارج می‌شوند؛ اگر ورود با رمز در آن نسخه فعال باشد، باید
        با رمزهای همان نسخه دوباره وارد شوند.
      </p>
      <p class="restore-source">
        <bdi class="as-typed" dir="ltr">
          {label}
        </bdi>
      </p>
      <Field label={"برای تأیید، کلمهٔ «" + kRestoreWord + "» را بنویسید"}>
        <input
          ref={word}
          class="input"
          value={typed}
          onInput={(e) => setTyped(e.currentTarget.value)}
          onKeyDown={(e) => e.key === "Enter" && go()}
        />
      </Field>
    </Modal>
  );
}

export function BackupTab({ onDirty }: TabProps) {
  const { store, api } = useServices();
  const [restoring, setRestoring] = useState<Source | null>(null);
  const picker = useRef<HTMLInputElement>(null);
  const op = useOperation();
  const backups = useLoad(
    async () => {
      const r = await api.get<BackupList>("/api/backups");
      return { dir: r.dir ?? "", items: newestFirst(Array.isArray(r.items) ? r.items : []) };
    },
    [],
    {
      failed: () => ({ dir: "", items: [] }),
      // After a restore the login screen says it: every login has ended.
      failure: (e) => (e instanceof RequestError && e.status === 401 ? "" : errorText(e)),
    },
  );
  const list = backups.data ?? { dir: "", items: [] };
  const load = backups.load;
  const form = useSettingsDraft(["backup"], onDirty, (d) => {
    const keep = keepOf(d.backup.keep);
    return { draft: keep === d.backup.keep ? d : { ...d, backup: { ...d.backup, keep } } };
  });
  const b = form.draft.backup;

  const make = () =>
    void op.run(() => api.post("/api/backups"), { success: "نسخه پشتیبان با موفقیت ساخته شد", after: load });
  const remove = async (item: BackupItem) => {
    const ok = await store.confirm({
      title: "حذف نسخه پشتیبان",
      text: "فایل «" + item.name + "» برای همیشه حذف شود؟",
      okText: "حذف",
      danger: true,
    });
    if (ok)
      await op.run(() => api.del("/api/backups/" + encodeURIComponent(item.name)), {
        success: "نسخه پشتیبان حذف شد",
        after: load,
      });
  };
  const picked = (input: HTMLInputElement) => {
    const file = input.files?.[0];
    input.value = "";
    if (!file) return;
    if (!restorableName(file.name)) {
      store.toast("فقط فایل پشتیبان با پسوند .db قابل بازیابی است", "warn");
      return;
    }
    setRestoring({ file });
  };

  return (
    <>
      <Section
        title="نسخه‌های پشتیبان"
        icon={<DatabaseBackup size={20} class="glow-icon" />}
        desc={digits(list.items.length) + " نسخه" + kSep + sizeText(totalSize(list.items))}
        actions={
          <>
            <Button size="sm" icon={<DatabaseBackup size={16} />} loading={op.busy} onClick={make}>
              تهیه نسخه پشتیبان الان
            </Button>
            <Button size="sm" variant="subtle" icon={<Upload size={16} />} onClick={() => picker.current?.click()}>
              بازیابی از فایل
            </Button>
            <input
              ref={picker}
              type="file"
              hidden
              accept=".db,.sqlite,.sqlite3"
              aria-label="فایل پشتیبان"
              onChange={(e) => picked(e.currentTarget)}
            />
          </>
        }
      >
        {list.dir && (
          <p class="backup-dir muted">
            <FolderOpen size={16} />{" "}
            <bdi class="as-typed path" dir="ltr">
              {list.dir}
            </bdi>
          </p>
        )}
        <div class="table-wrap" tabIndex={0}>
          <table class="set-table backup-table">
            <thead>
              <tr>
                <th>تاریخ و ساعت</th>
                <th>نام فایل</th>
                <th>حجم</th>
                <th>
                  <span class="sr-only">عملیات</span>
                </th>
              </tr>
            </thead>
            <tbody>
              {list.items.map((item, i) => (
                <tr key={item.name} data-backup={item.name}>
                  <td class="nowrap">
                    {dateTime(item.created_at)}
                    {i === 0 && <span class="chip tone-ok">جدیدترین</span>}
                  </td>
                  <td>
                    <bdi class="as-typed file-name" dir="ltr">
                      {item.name}
                    </bdi>
                    {beforeRestore(item.name) && <span class="chip tone-warn">قبل از بازیابی</span>}
                  </td>
                  <td class="nowrap">
                    <bdi dir="ltr">{sizeText(item.size)}</bdi>
                  </td>
                  <td class="row-buttons">
                    <a
                      class="btn btn-ghost btn-sm"
                      href={downloadHref(item.name)}
                      download={item.name}
                      title="دانلود"
                      aria-label="دانلود"
                    >
                      <Download size={16} />
                    </a>
                    <Button
                      size="sm"
                      variant="subtle"
                      icon={<RotateCcw size={14} />}
                      onClick={() => setRestoring({ name: item.name })}
                    >
                      بازیابی
                    </Button>
                    <Button
                      size="sm"
                      variant="ghost"
                      title="حذف"
                      aria-label="حذف"
                      icon={<Trash2 size={16} />}
                      busy={op.busy}
                      onClick={() => void remove(item)}
                    />
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      </Section>
      <Section title="پشتیبان‌گیری خودکار">
        <Row label="هنگام اجرای برنامه">
          <Toggle checked={b.auto_on_start} onChange={(v) => form.set("backup", { auto_on_start: v })} />
        </Row>
        <Row label="هنگام پایان روز کاری">
          <Toggle checked={b.auto_on_close_day} onChange={(v) => form.set("backup", { auto_on_close_day: v })} />
        </Row>
        <Row label="تعداد نسخه‌های نگهداری‌شده" hint="بین ۱ تا ۳۶۵">
          <HeldNumber
            value={b.keep}
            hold={keepOf}
            label="تعداد نسخه‌های نگهداری‌شده"
            onChange={(v) => form.set("backup", { keep: v })}
          />
        </Row>
        <Row label="پوشه دوم برای نسخه‌ها" hint="هر نسخه در این پوشه هم کپی می‌شود">
          <TextInput
            class="input as-typed"
            dir="ltr"
            value={b.extra_dir}
            placeholder="D:\Backup\Quorvante"
            onChange={(v) => form.set("backup", { extra_dir: v })}
          />
        </Row>
        <SaveBar form={form} />
      </Section>
      {restoring && <RestoreDialog source={restoring} onClose={() => setRestoring(null)} onDone={() => void load()} />}
    </>
  );
}
