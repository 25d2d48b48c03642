// Pure pieces of what the chips show: the days left to a deadline, short dates, the text of a link
// chip and the addresses the page may open.

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

// The calendar day a stored date names: "2026-03-29" or a time at midnight whose first ten
// characters are the day the user picked. Null when the text names no day.
export function calendarDay(value: string): { year: number; month: number; day: number } | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(value);
  if (!m) return null;
  const [year, month, day] = [Number(m[1]), Number(m[2]), Number(m[3])];
  if (month < 1 || month > 12 || day < 1 || day > 31) return null;
  return { year, month, day };
}

// Whole calendar days from today (local) to the given day. Counted on day numbers, not by
// dividing milliseconds between local midnights, which is off by one across a clock change.
export function daysLeft(date: string, now: Date = new Date()): number | null {
  const d = calendarDay(date);
  if (!d) return null;
  const target = Date.UTC(d.year, d.month - 1, d.day);
  const today = Date.UTC(now.getFullYear(), now.getMonth(), now.getDate());
  return Math.round((target - today) / 86_400_000);
}

export type Urgency = 'overdue' | 'soon' | 'upcoming' | 'later';

export function urgencyOf(days: number): Urgency {
  if (days < 0) return 'overdue';
  if (days <= 3) return 'soon';
  if (days <= 7) return 'upcoming';
  return 'later';
}

export function daysLeftLabel(days: number): string {
  if (days < 0) return `${-days}d overdue`;
  if (days === 0) return 'Today';
  if (days === 1) return 'Tomorrow';
  return `${days}d left`;
}

// "29 Mar": the day and month of a stored date, or the text itself when it names no day.
export function dayMonth(value: string): string {
  const d = calendarDay(value);
  return d ? `${d.day} ${MONTHS[d.month - 1]}` : value;
}

// A reminder's trigger time in local time: "29 Mar 14:05". Text that is not a time is shown as is.
export function shortDateTime(value: string): string {
  const t = new Date(value);
  if (value === '' || Number.isNaN(t.getTime())) return value;
  const hh = String(t.getHours()).padStart(2, '0');
  const mm = String(t.getMinutes()).padStart(2, '0');
  return `${t.getDate()} ${MONTHS[t.getMonth()]} ${hh}:${mm}`;
}

// The address when it is one the page may hand to the browser (http or https), else null.
export function webAddress(url: string): URL | null {
  try {
    const u = new URL(url);
    return u.protocol === 'http:' || u.protocol === 'https:' ? u : null;
  } catch {
    return null;
  }
}

// A link chip's text: the host without a leading "www." and the path unless it is "/".
export function linkChipText(url: string): string {
  const u = webAddress(url);
  if (!u) return url;
  const host = u.hostname.replace(/^www\./, '');
  let path = u.pathname;
  try {
    path = decodeURI(path);
  } catch {
    // A malformed escape: show the path as it was written.
  }
  return path === '/' || path === '' ? host : host + path;
}

// Opens a web address in the desktop's browser. Must run inside the click handler: the shell
// opens only what a user gesture asked for.
export function openWebAddress(url: string): boolean {
  const u = webAddress(url);
  if (!u) return false;
  window.open(u.href, '_blank', 'noopener');
  return true;
}

// file:// address of an absolute path, each segment percent-encoded ("#", "?" and spaces in file
// names would otherwise end or change the address).
export function fileAddress(path: string): string {
  return 'file://' + path.split('/').map(encodeURIComponent).join('/');
}

// The window's one way to open a local file: the page cannot navigate to file:// addresses, so it
// asks the shell at app://localhost/open-file, which opens the file with the desktop's default
// application only when it lies inside the data or the attachment copies folder.
export function openFileRequest(path: string): string {
  return '/open-file?uri=' + encodeURIComponent(fileAddress(path));
}
