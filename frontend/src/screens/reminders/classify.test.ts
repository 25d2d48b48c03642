import { describe, expect, it } from 'vitest';

import type { Reminder } from '../../api/generated';
import { classify, groupReminders, moreLabel } from './classify';

const NOW = Date.parse('2026-06-10T12:00:00Z');
const DAY = 86_400_000;

function rem(id: string, at: number | string, dismissed = false): Reminder {
  const triggerAt = typeof at === 'number' ? new Date(at).toISOString() : at;
  return { id, message: id, triggerAt, dismissed, createdAt: '2026-01-01T00:00:00Z' };
}

describe('classify', () => {
  it.each([
    ['exactly now', NOW, 3, 'overdue'],
    ['a second ago', NOW - 1000, 3, 'overdue'],
    ['a second from now', NOW + 1000, 3, 'due'],
    ['in 2 days with a 3-day window', NOW + 2 * DAY, 3, 'due'],
    ['exactly at the window end', NOW + 3 * DAY, 3, 'due'],
    ['a second past the window', NOW + 3 * DAY + 1000, 3, 'upcoming'],
    ['in 5 days with a 3-day window', NOW + 5 * DAY, 3, 'upcoming'],
    ['in 5 days with a 7-day window', NOW + 5 * DAY, 7, 'due'],
    ['with no window', NOW + 1000, 0, 'upcoming'],
    ['an unreadable time', 'garbage', 7, 'overdue'],
  ] as const)('%s is %s', (_name, at, days, group) => {
    expect(classify(rem('r', at), NOW, days)).toBe(group);
  });

  it('puts a dismissed reminder among the dismissed whatever its time', () => {
    expect(classify(rem('r', NOW - DAY, true), NOW, 7)).toBe('dismissed');
    expect(classify(rem('r', NOW + 30 * DAY, true), NOW, 7)).toBe('dismissed');
  });
});

describe('groupReminders', () => {
  it('orders each group earliest first and the dismissed latest first', () => {
    const g = groupReminders(
      [
        rem('o2', NOW - DAY),
        rem('o1', NOW - 2 * DAY),
        rem('u2', NOW + 20 * DAY),
        rem('u1', NOW + 10 * DAY),
        rem('d1', NOW - 5 * DAY, true),
        rem('d2', NOW + 5 * DAY, true),
        rem('due', NOW + DAY),
      ],
      NOW,
      7,
    );
    expect(g.overdue.map((r) => r.id)).toEqual(['o1', 'o2']);
    expect(g.due.map((r) => r.id)).toEqual(['due']);
    expect(g.upcoming.map((r) => r.id)).toEqual(['u1', 'u2']);
    expect(g.dismissed.map((r) => r.id)).toEqual(['d2', 'd1']);
  });
});

describe('moreLabel', () => {
  it.each([
    [20, 25, 'Show 5 more (5 left)'],
    [20, 65, 'Show 20 more (45 left)'],
    [40, 41, 'Show 1 more (1 left)'],
    [20, 20, null],
  ])('%i of %i shown: %s', (shown, total, label) => {
    expect(moreLabel(shown, total)).toBe(label);
  });
});
