import { describe, expect, it } from 'vitest';

import { groupMeetings, localDay, whenOf } from './grouping';

describe('meeting groups', () => {
  it('uses the local calendar day, not the UTC one', () => {
    // 23:30 local on Dec 15: the UTC day may already be the 16th east of Greenwich.
    expect(localDay(new Date(2026, 11, 15, 23, 30))).toBe('2026-12-15');
    expect(localDay(new Date(2026, 0, 5, 0, 5))).toBe('2026-01-05');
  });

  it.each([
    ['2026-12-16', 'Upcoming'],
    ['2026-12-15', 'Today'],
    ['2026-12-15T00:00:00Z', 'Today'],
    ['2026-12-14T23:59:59Z', 'Past'],
    ['2027-01-01', 'Upcoming'],
  ])('%s is %s on 2026-12-15', (date, when) => {
    expect(whenOf(date, '2026-12-15')).toBe(when);
  });

  it('orders upcoming earliest first, past latest first, one day by title, and leaves out empty groups', () => {
    const notes = [
      { id: 'p1', title: 'Kick-off', date: '2026-11-01' },
      { id: 'u2', title: 'Review', date: '2027-02-01' },
      { id: 'p3', title: 'retro', date: '2026-12-01' },
      { id: 'p2', title: 'Planning', date: '2026-12-01T00:00:00Z' },
      { id: 'u1', title: 'Demo', date: '2026-12-20' },
      { id: 't2', title: 'standup', date: '2026-12-15' },
      { id: 't1', title: 'Lunch', date: '2026-12-15' },
      { id: 't0', title: 'lunch', date: '2026-12-15' },
    ];
    const groups = groupMeetings(notes, '2026-12-15');
    expect(groups.map((g) => [g.label, g.notes.map((n) => n.id)])).toEqual([
      ['Upcoming', ['u1', 'u2']],
      // Titles equal but for case fall back to the id.
      ['Today', ['t0', 't1', 't2']],
      ['Past', ['p2', 'p3', 'p1']],
    ]);
    expect(groupMeetings([], '2026-12-15')).toEqual([]);
  });
});
