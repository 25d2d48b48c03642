// The text forms dates travel in, and local-day comparisons that hold across clock changes.
// Date fields send the chosen day as local midnight with the zone offset of that midnight (not of
// today: the two differ across a daylight-saving change); reminder times travel in UTC.
import { calendarDay, daysLeft } from '../editor/views/chipText';

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
const WEEKDAYS = ['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday'];

const pad = (n: number) => String(n).padStart(2, '0');

// "+02:00" / "-05:00" for the local zone at the given moment.
function offsetText(at: Date): string {
  const minutes = -at.getTimezoneOffset();
  const sign = minutes < 0 ? '-' : '+';
  const abs = Math.abs(minutes);
  return `${sign}${pad(Math.floor(abs / 60))}:${pad(abs % 60)}`;
}

// A date field's value ("2026-03-29") as sent: "2026-03-29T00:00:00+01:00"; "" clears.
export function dateFieldToWire(day: string): string {
  const d = calendarDay(day);
  if (!d) return '';
  const midnight = new Date(d.year, d.month - 1, d.day);
  return `${d.year}-${pad(d.month)}-${pad(d.day)}T00:00:00${offsetText(midnight)}`;
}

// A stored date as a date field's value: the day it names, whatever its offset.
export function wireToDateField(value: string | undefined): string {
  const d = calendarDay(value ?? '');
  return d ? `${d.year}-${pad(d.month)}-${pad(d.day)}` : '';
}

// A date-time field's value ("2026-03-29T14:05", local) as RFC 3339 in UTC; "" when unreadable.
export function dateTimeFieldToWire(local: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})/.exec(local);
  if (!m) return '';
  const [y, mo, d, h, mi] = m.slice(1, 6).map(Number) as [number, number, number, number, number];
  const t = new Date(y, mo - 1, d, h, mi);
  if (Number.isNaN(t.getTime())) return '';
  return t.toISOString().replace(/\.\d{3}Z$/, 'Z');
}

// A stored time as a date-time field's value, in local time.
export function wireToDateTimeField(value: string | undefined): string {
  const t = new Date(value ?? '');
  if (!value || Number.isNaN(t.getTime())) return '';
  return `${t.getFullYear()}-${pad(t.getMonth() + 1)}-${pad(t.getDate())}T${pad(t.getHours())}:${pad(t.getMinutes())}`;
}

// The local calendar day of a moment, as a sortable key "2026-03-29".
export function localDayKey(at: Date): string {
  return `${at.getFullYear()}-${pad(at.getMonth() + 1)}-${pad(at.getDate())}`;
}

// Whole local days from `now`'s day to the day of `at` (negative in the past).
export function localDaysFrom(at: Date, now: Date = new Date()): number {
  return daysLeft(localDayKey(at), now) ?? 0;
}

// "Mar 29 · 14:05": a reminder's time in local time; text that is not a time is shown as is.
export function monthDayTime(value: string): string {
  const t = new Date(value);
  if (!value || Number.isNaN(t.getTime())) return value;
  return `${MONTHS[t.getMonth()]} ${t.getDate()} · ${pad(t.getHours())}:${pad(t.getMinutes())}`;
}

// "Mar 29" for a moment in local time.
export function monthDay(at: Date): string {
  return `${MONTHS[at.getMonth()]} ${at.getDate()}`;
}

// "Mar 29" for a stored date field: the day it names, whatever its offset.
export function monthDayOfDate(value: string): string {
  const d = calendarDay(value);
  return d ? `${MONTHS[d.month - 1]} ${d.day}` : value;
}

// The heading of a day in a feed: "Today", "Yesterday" or "Sunday, Mar 29".
export function dayHeading(dayKey: string, now: Date = new Date()): string {
  const days = daysLeft(dayKey, now);
  if (days === 0) return 'Today';
  if (days === -1) return 'Yesterday';
  const d = calendarDay(dayKey);
  if (!d) return dayKey;
  const at = new Date(d.year, d.month - 1, d.day);
  return `${WEEKDAYS[at.getDay()]}, ${monthDay(at)}`;
}
