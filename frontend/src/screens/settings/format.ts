// Pure helpers of the settings screen: sizes, backup times and names, day counts.

const KB = 1024;
const MB = 1024 * 1024;

// Bytes below 1 KB, then KB below 1 MB, then MB; one decimal for KB and MB.
export function formatSize(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes < KB) return `${Math.max(0, Math.trunc(bytes || 0))} B`;
  if (bytes < MB) return `${(bytes / KB).toFixed(1)} KB`;
  return `${(bytes / MB).toFixed(1)} MB`;
}

const RFC3339 = /^(\d{4}-\d{2}-\d{2})T(\d{2}:\d{2})(:\d{2})?/;

// A backup's creation time as its creator wrote it (local time of the machine that made it), so
// the list reads the same whatever zone the page runs in. Text that is not RFC 3339 shows as is.
export function formatBackupTime(createdAt: string): string {
  const m = RFC3339.exec(createdAt);
  if (!m) return createdAt;
  return `${m[1]} ${m[2]}${m[3] ?? ''}`;
}

// The part of a backup's file name that the user edits; the ".zip" ending stays out of the field.
export function backupStem(filename: string): string {
  return filename.endsWith('.zip') ? filename.slice(0, -'.zip'.length) : filename;
}

export const MIN_DAYS = 1;
export const MAX_DAYS = 365;

// A due window typed by the user: a whole number of days from 1 to 365, or an error to show.
export function parseDays(text: string): { days: number } | { error: string } {
  const trimmed = text.trim();
  if (!/^\d+$/.test(trimmed)) {
    return { error: `Enter a whole number of days from ${MIN_DAYS} to ${MAX_DAYS}.` };
  }
  const days = Number(trimmed);
  if (days < MIN_DAYS || days > MAX_DAYS) {
    return { error: `Enter a whole number of days from ${MIN_DAYS} to ${MAX_DAYS}.` };
  }
  return { days };
}

// "1 attachment" / "3 attachments" style counts.
export function plural(n: number, one: string, many: string = `${one}s`): string {
  return `${n} ${n === 1 ? one : many}`;
}
