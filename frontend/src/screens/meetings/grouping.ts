// Meeting notes sorted into "Upcoming", "Today" and "Past" against the local calendar day: a note
// dated today stays under "Today" all day, whatever the time zone.
import type { MeetingNote } from '../../api/generated';
import { sameDayByTitle } from '../../components/recordLayout/order';

export type MeetingWhen = 'Upcoming' | 'Today' | 'Past';

// Today's date as YYYY-MM-DD in local time (not the UTC day toISOString would give).
export function localDay(now: Date = new Date()): string {
  const p = (n: number) => String(n).padStart(2, '0');
  return `${now.getFullYear()}-${p(now.getMonth() + 1)}-${p(now.getDate())}`;
}

export function meetingDay(date: string): string {
  return date.slice(0, 10);
}

// YYYY-MM-DD texts compare in date order.
export function whenOf(date: string, today: string): MeetingWhen {
  const day = meetingDay(date);
  if (day > today) return 'Upcoming';
  if (day === today) return 'Today';
  return 'Past';
}

export interface MeetingGroup<T> {
  label: MeetingWhen;
  notes: T[];
}

// Notes of one day come by title, so both stores show them alike.
export function groupMeetings<T extends Pick<MeetingNote, 'id' | 'title' | 'date'>>(notes: T[], today: string): MeetingGroup<T>[] {
  const groups: Record<MeetingWhen, T[]> = { Upcoming: [], Today: [], Past: [] };
  for (const n of notes) groups[whenOf(n.date, today)].push(n);
  const byDay = (a: T, b: T) => meetingDay(a.date).localeCompare(meetingDay(b.date));
  groups.Upcoming.sort((a, b) => byDay(a, b) || sameDayByTitle(a, b));
  groups.Today.sort(sameDayByTitle);
  groups.Past.sort((a, b) => byDay(b, a) || sameDayByTitle(a, b));
  return (['Upcoming', 'Today', 'Past'] as const)
    .map((label) => ({ label, notes: groups[label] }))
    .filter((g) => g.notes.length > 0);
}

// The cached list after a saved title or date: latest first.
export function latestFirst<T extends Pick<MeetingNote, 'date'>>(notes: T[]): T[] {
  return [...notes].sort((a, b) => meetingDay(b.date).localeCompare(meetingDay(a.date)));
}

// "Tuesday, December 15, 2026" for a YYYY-MM-DD day, read as a local date.
export function longDay(date: string): string {
  const [y, m, d] = meetingDay(date).split('-').map(Number);
  if (!y || !m || !d) return date;
  return new Date(y, m - 1, d).toLocaleDateString(undefined, {
    weekday: 'long',
    year: 'numeric',
    month: 'long',
    day: 'numeric',
  });
}
