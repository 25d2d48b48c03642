// Which section a reminder falls in, decided at the moment of drawing: a reminder turns overdue as
// time passes, not only when the data changes.
import type { Reminder } from '../../api/generated';
import { triggerMs } from '../../cache/reminderTimes';

export type ReminderGroup = 'overdue' | 'due' | 'upcoming' | 'dismissed';
export const GROUPS: readonly ReminderGroup[] = ['overdue', 'due', 'upcoming', 'dismissed'];

const DAY_MS = 86_400_000;

// A time that cannot be read sorts and classifies as "now", so it still shows up (as overdue).
function timeOf(r: Reminder, nowMs: number): number {
  const t = triggerMs(r);
  return Number.isNaN(t) ? nowMs : t;
}

export function classify(r: Reminder, nowMs: number, reminderDays: number): ReminderGroup {
  if (r.dismissed) return 'dismissed';
  const t = timeOf(r, nowMs);
  if (t <= nowMs) return 'overdue';
  if (t <= nowMs + reminderDays * DAY_MS) return 'due';
  return 'upcoming';
}

// Every group with its reminders in the order the screen lists them: earliest first, except the
// dismissed ones, latest first.
export function groupReminders(
  list: readonly Reminder[],
  nowMs: number,
  reminderDays: number,
): Record<ReminderGroup, Reminder[]> {
  const out: Record<ReminderGroup, Reminder[]> = { overdue: [], due: [], upcoming: [], dismissed: [] };
  for (const r of list) out[classify(r, nowMs, reminderDays)].push(r);
  for (const g of GROUPS) {
    const sign = g === 'dismissed' ? -1 : 1;
    out[g].sort((a, b) => sign * (timeOf(a, nowMs) - timeOf(b, nowMs)));
  }
  return out;
}

export const PAGE_SIZE = 20;

// The "Show n more (m left)" text for a section showing `shown` of `total` rows; null when all show.
export function moreLabel(shown: number, total: number): string | null {
  const left = total - shown;
  if (left <= 0) return null;
  return `Show ${Math.min(PAGE_SIZE, left)} more (${left} left)`;
}
