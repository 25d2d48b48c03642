// How the Tasks screen sorts tasks into sections and counts them for the graph. Dates compare as
// local calendar days, built from year/month/day so a daylight-saving change never shifts a day.
import type { Status, Task as StoredTask } from '../../api/generated';

// A task as the screen reads it (its content nodes are not used here).
export type Task = Omit<StoredTask, 'nodes'>;

export type DerivedStatus = 'todo' | 'doing' | 'done';

export const DERIVED_LABELS: Record<DerivedStatus, string> = { todo: 'Todo', doing: 'Doing', done: 'Done' };

export function derivedStatus(t: Pick<Task, 'startedAt' | 'doneAt'>): DerivedStatus {
  if (t.doneAt) return 'done';
  if (t.startedAt) return 'doing';
  return 'todo';
}

export interface StatusOption {
  key: string;
  label: string;
}

// "Todo", "Doing", then every user status.
export function statusOptions(statuses: Status[]): StatusOption[] {
  return [
    { key: 'todo', label: 'Todo' },
    { key: 'doing', label: 'Doing' },
    ...statuses.map((s) => ({ key: s.id, label: s.name })),
  ];
}

// The status shown for a task: its user status when that still exists, else the derived one.
export function shownStatus(t: Task, statuses: Status[]): StatusOption & { derived: boolean } {
  const user = t.statusId ? statuses.find((s) => s.id === t.statusId) : undefined;
  if (user) return { key: user.id, label: user.name, derived: false };
  const d = derivedStatus(t);
  return { key: d, label: DERIVED_LABELS[d], derived: true };
}

// The local calendar day of a time as "YYYY-MM-DD"; "" for no or unreadable time.
export function localDay(value: string | undefined | Date): string {
  if (!value) return '';
  const d = value instanceof Date ? value : new Date(value);
  if (Number.isNaN(d.getTime())) return '';
  const p = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}`;
}

// The local day `offset` days from `day`, by calendar, not by 24-hour steps.
export function addDays(day: Date, offset: number): Date {
  return new Date(day.getFullYear(), day.getMonth(), day.getDate() + offset);
}

// Whole calendar days from the local day of `from` to the local day of `to`.
export function daysBetween(from: Date, to: Date): number {
  const a = Date.UTC(from.getFullYear(), from.getMonth(), from.getDate());
  const b = Date.UTC(to.getFullYear(), to.getMonth(), to.getDate());
  return Math.round((b - a) / 86_400_000);
}

// A date field's day sent as local midnight with the zone offset: "2026-03-29T00:00:00+02:00".
export function midnightText(day: string): string {
  const [y, m, d] = day.split('-').map(Number);
  const local = new Date(y ?? 0, (m ?? 1) - 1, d ?? 1);
  const off = -local.getTimezoneOffset();
  const sign = off >= 0 ? '+' : '-';
  const abs = Math.abs(off);
  const p = (n: number) => String(n).padStart(2, '0');
  return `${day}T00:00:00${sign}${p(Math.floor(abs / 60))}:${p(abs % 60)}`;
}

export interface Sections {
  // One list per checked status option, in option order.
  byStatus: { option: StatusOption; tasks: Task[] }[];
  doneToday: Task[];
  // The other derived-done tasks, latest end first (filled whatever the history toggle says).
  history: Task[];
}

// Tasks whose derived status is done go to "Done today" or the history, whatever their user
// status; the others go to the section of their shown status when that option is checked.
export function classify(tasks: Task[], statuses: Status[], checked: Set<string>, now: Date): Sections {
  const options = statusOptions(statuses).filter((o) => checked.has(o.key));
  const byKey = new Map(options.map((o) => [o.key, [] as Task[]]));
  const today = localDay(now);
  const doneToday: Task[] = [];
  const history: Task[] = [];
  for (const t of tasks) {
    if (t.doneAt) {
      (localDay(t.doneAt) === today ? doneToday : history).push(t);
      continue;
    }
    byKey.get(shownStatus(t, statuses).key)?.push(t);
  }
  history.sort((a, b) => Date.parse(b.doneAt ?? '') - Date.parse(a.doneAt ?? ''));
  return { byStatus: options.map((option) => ({ option, tasks: byKey.get(option.key) ?? [] })), doneToday, history };
}

// Counts per status option (for the "Status" menu), over tasks not done.
export function statusCounts(tasks: Task[], statuses: Status[]): Map<string, number> {
  const counts = new Map<string, number>();
  for (const t of tasks) {
    if (t.doneAt) continue;
    const k = shownStatus(t, statuses).key;
    counts.set(k, (counts.get(k) ?? 0) + 1);
  }
  return counts;
}

export interface GraphDay {
  day: string;
  finished: number;
  open: number;
}

// The 30 local days ending today: tasks finished that day, and tasks created on or before it and
// not finished on or before it.
export function graphDays(tasks: Task[], now: Date, days = 30): GraphDay[] {
  const out: GraphDay[] = [];
  const created = tasks.map((t) => localDay(t.createdAt));
  const done = tasks.map((t) => localDay(t.doneAt));
  for (let i = days - 1; i >= 0; i--) {
    const day = localDay(addDays(now, -i));
    let finished = 0;
    let open = 0;
    for (let j = 0; j < tasks.length; j++) {
      const d = done[j] ?? '';
      if (d === day) finished++;
      const c = created[j] ?? '';
      if (c && c <= day && !(d && d <= day)) open++;
    }
    out.push({ day, finished, open });
  }
  return out;
}

// The graph's scale: the larger maximum, at least 1, and the axis values 0, half (rounded), top.
export function graphScale(points: GraphDay[]): { top: number; ticks: number[] } {
  const top = Math.max(1, ...points.map((p) => Math.max(p.finished, p.open)));
  return { top, ticks: [0, Math.round(top / 2), top] };
}

// The age badge of a started, unfinished task: "today" or whole days followed by "d".
export function ageLabel(startedAt: string, now: Date): { text: string; days: number } {
  const days = Math.max(0, daysBetween(new Date(startedAt), now));
  return { text: days === 0 ? 'today' : `${days}d`, days };
}

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

export function monthDay(value: string | undefined): string {
  if (!value) return '–';
  const d = new Date(value);
  if (Number.isNaN(d.getTime())) return '–';
  return `${MONTHS[d.getMonth()]} ${d.getDate()}`;
}
