// The order and labels of the deadlines list.
import type { Deadline } from '../../api/generated';
import { compareNames } from '../../components/recordLayout/order';
import { calendarDay, daysLeft, urgencyOf } from '../../editor/views/chipText';

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

const day = (d: Deadline) => d.date.slice(0, 10);

// Same day: by name, then by id, so both stores show one order.
const sameDay = (a: Deadline, b: Deadline) => compareNames(a.name, b.name) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);

// Open deadlines soonest first, then by name; the stores return them in different orders.
export function openInOrder(list: Deadline[]): Deadline[] {
  return list
    .filter((d) => !d.done)
    .sort((a, b) => (day(a) === day(b) ? sameDay(a, b) : day(a) < day(b) ? -1 : 1));
}

// Done deadlines latest first, then by name.
export function doneInOrder(list: Deadline[]): Deadline[] {
  return list
    .filter((d) => d.done)
    .sort((a, b) => (day(a) === day(b) ? sameDay(a, b) : day(a) > day(b) ? -1 : 1));
}

export function dueLabel(days: number): string {
  if (days < 0) return `${-days}d overdue`;
  if (days === 0) return 'Due today';
  if (days === 1) return 'Tomorrow';
  return `${days}d left`;
}

const URGENCY_CLASS = {
  overdue: 'text-red-400',
  soon: 'text-orange-400',
  upcoming: 'text-yellow-300',
  later: 'text-neutral-400',
} as const;

// The days-left text and its colour, or null for a date that names no day.
export function dueOf(date: string, now: Date = new Date()): { text: string; className: string } | null {
  const days = daysLeft(date, now);
  if (days === null) return null;
  return { text: dueLabel(days), className: URGENCY_CLASS[urgencyOf(days)] };
}

// "Mar 29, 2026"; the text itself when it names no day.
export function longDate(value: string): string {
  const d = calendarDay(value);
  return d ? `${MONTHS[d.month - 1]} ${d.day}, ${d.year}` : value;
}
