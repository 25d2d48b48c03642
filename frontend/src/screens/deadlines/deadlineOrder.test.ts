import { describe, expect, it } from 'vitest';

import type { Deadline } from '../../api/generated';
import { doneInOrder, dueOf, longDate, openInOrder } from './deadlineOrder';

const dl = (name: string, date: string, done = false): Deadline => ({
  id: name,
  projectId: 'p',
  name,
  date,
  description: '',
  done,
  createdAt: '2026-01-01T00:00:00Z',
});

describe('deadline order', () => {
  const list = [
    dl('Launch', '2026-05-01'),
    dl('Beta', '2026-03-10T00:00:00Z'),
    dl('Alpha', '2026-03-10'),
    dl('Old', '2026-01-05', true),
    dl('Older', '2025-12-01', true),
    dl('Recent', '2026-02-01', true),
  ];

  it('lists open ones by date, then name, leaving done ones out', () => {
    expect(openInOrder(list).map((d) => d.name)).toEqual(['Alpha', 'Beta', 'Launch']);
  });

  it('lists done ones latest first', () => {
    expect(doneInOrder(list).map((d) => d.name)).toEqual(['Recent', 'Old', 'Older']);
  });
});

describe('days left', () => {
  // Noon local time, a day whose neighbours are ordinary days.
  const now = new Date(2026, 2, 15, 12, 0, 0);
  it.each([
    ['2026-03-14', '1d overdue', 'text-red-400'],
    ['2026-03-15', 'Due today', 'text-orange-400'],
    ['2026-03-16', 'Tomorrow', 'text-orange-400'],
    ['2026-03-18', '3d left', 'text-orange-400'],
    ['2026-03-20', '5d left', 'text-yellow-300'],
    ['2026-03-22', '7d left', 'text-yellow-300'],
    ['2026-03-23', '8d left', 'text-neutral-400'],
  ])('%s', (date, text, className) => {
    expect(dueOf(date, now)).toEqual({ text, className });
  });

  it('has no label for a date that names no day', () => {
    expect(dueOf('soon', now)).toBeNull();
  });

  it('writes the date as month, day and year', () => {
    expect(longDate('2026-03-09')).toBe('Mar 9, 2026');
    expect(longDate('2026-12-31T00:00:00Z')).toBe('Dec 31, 2026');
  });
});
