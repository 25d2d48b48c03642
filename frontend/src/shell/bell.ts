import type { Reminder } from '../api/generated';
import { triggerMs } from '../cache/reminderTimes';

// A reminder is overdue when its trigger time is not later than now. Times that cannot be read
// never count: an unreadable time is not evidence that something is late.
export function overdueCount(reminders: readonly Reminder[], nowMs: number): number {
  let n = 0;
  for (const r of reminders) {
    if (r.dismissed) continue;
    const at = triggerMs(r);
    if (!Number.isNaN(at) && at <= nowMs) n++;
  }
  return n;
}

export function bellText(count: number): string {
  return count > 9 ? '9+' : String(count);
}
