// The value of a datetime-local field (local wall time) to and from the RFC 3339 UTC text the
// back end takes for trigger times.

const pad = (n: number) => String(n).padStart(2, '0');

// "2026-03-01T09:30" in the local zone -> "2026-03-01T08:30:00Z"; null when the text is no time.
export function localInputToUtc(value: string): string | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2}))?$/.exec(value);
  if (!m) return null;
  const [y, mo, d, h, mi, s] = m.slice(1).map((part) => (part === undefined ? 0 : Number(part)));
  const date = new Date(y ?? 0, (mo ?? 1) - 1, d, h, mi, s);
  if (Number.isNaN(date.getTime())) return null;
  // Whole seconds: the trigger time needs no fraction.
  return date.toISOString().replace(/\.\d{3}Z$/, 'Z');
}

// A moment as the local "YYYY-MM-DDTHH:MM" a datetime-local field shows.
export function toLocalInput(date: Date): string {
  return (
    `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}` +
    `T${pad(date.getHours())}:${pad(date.getMinutes())}`
  );
}

// The form's first suggestion: the next full hour at least 30 minutes away.
export function defaultTrigger(now: Date = new Date()): Date {
  const next = new Date(now.getTime() + 30 * 60_000);
  next.setMinutes(0, 0, 0);
  next.setHours(next.getHours() + 1);
  return next;
}
