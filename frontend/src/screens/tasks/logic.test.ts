import { describe, expect, it } from 'vitest';

import type { Status, Task } from '../../api/generated';
import { classify, graphDays, graphScale, midnightText, shownStatus, statusCounts } from './logic';

let n = 0;
function task(fields: Partial<Task>): Task {
  n++;
  return { id: `t${n}`, projectIds: [], title: `T${n}`, createdAt: '2026-03-01T09:00:00', updatedAt: '', ...fields };
}

// Local times (no zone suffix) so the cases read the same in every TZ the suite runs under.
const now = new Date(2026, 2, 30, 10, 0, 0);
const statuses: Status[] = [{ id: 's1', name: 'Blocked' }];

describe('classify', () => {
  const todo = task({ title: 'todo' });
  const doing = task({ title: 'doing', startedAt: '2026-03-28T08:00:00' });
  const blocked = task({ title: 'blocked', statusId: 's1' });
  const orphan = task({ title: 'deleted status', statusId: 'gone', startedAt: '2026-03-29T08:00:00' });
  const today = task({ title: 'done today', startedAt: '2026-03-29T08:00:00', doneAt: '2026-03-30T00:30:00' });
  const yesterday = task({ title: 'done yesterday', doneAt: '2026-03-29T23:30:00' });
  const older = task({ title: 'done older', doneAt: '2026-03-02T12:00:00', statusId: 's1' });
  const all = [todo, doing, blocked, orphan, today, yesterday, older];
  const titles = (ts: Task[]) => ts.map((t) => t.title);

  it('puts open tasks under their shown status, in option order, for checked options only', () => {
    const s = classify(all, statuses, new Set(['todo', 'doing', 's1']), now);
    expect(s.byStatus.map((x) => [x.option.label, titles(x.tasks)])).toEqual([
      ['Todo', ['todo']],
      // A user status that no longer exists falls back to the derived one.
      ['Doing', ['doing', 'deleted status']],
      ['Blocked', ['blocked']],
    ]);
    expect(classify(all, statuses, new Set(['doing']), now).byStatus.map((x) => x.option.key)).toEqual(['doing']);
  });

  it('splits done tasks by the local day of their end, latest first in the history', () => {
    const s = classify(all, statuses, new Set(['todo']), now);
    expect(titles(s.doneToday)).toEqual(['done today']);
    expect(titles(s.history)).toEqual(['done yesterday', 'done older']);
  });

  it('counts per status option over unfinished tasks', () => {
    expect(Object.fromEntries(statusCounts(all, statuses))).toEqual({ todo: 1, doing: 2, s1: 1 });
    expect(shownStatus(orphan, statuses)).toEqual({ key: 'doing', label: 'Doing', derived: true });
  });
});

describe('graphDays', () => {
  it('counts finished and still-open tasks per local day over 30 days ending today', () => {
    const tasks = [
      task({ createdAt: '2026-03-27T10:00:00', doneAt: '2026-03-29T18:00:00' }),
      task({ createdAt: '2026-03-28T23:59:00' }),
      task({ createdAt: '2026-01-01T00:00:00', doneAt: '2026-03-30T08:00:00' }),
      // Created after the range: counts nowhere.
      task({ createdAt: '2026-04-02T10:00:00' }),
    ];
    const days = graphDays(tasks, now);
    expect(days).toHaveLength(30);
    expect(days[0]?.day).toBe('2026-03-01');
    expect(days.at(-1)?.day).toBe('2026-03-30');
    const at = (d: string) => days.find((x) => x.day === d);
    expect(at('2026-03-01')).toEqual({ day: '2026-03-01', finished: 0, open: 1 });
    expect(at('2026-03-27')).toEqual({ day: '2026-03-27', finished: 0, open: 2 });
    expect(at('2026-03-28')).toEqual({ day: '2026-03-28', finished: 0, open: 3 });
    expect(at('2026-03-29')).toEqual({ day: '2026-03-29', finished: 1, open: 2 });
    expect(at('2026-03-30')).toEqual({ day: '2026-03-30', finished: 1, open: 1 });
    expect(graphScale(days)).toEqual({ top: 3, ticks: [0, 2, 3] });
    expect(graphScale(graphDays([], now))).toEqual({ top: 1, ticks: [0, 1, 1] });
  });
});

describe('midnightText', () => {
  it('sends local midnight with the offset of that day', () => {
    const text = midnightText('2026-03-30');
    expect(text).toMatch(/^2026-03-30T00:00:00[+-]\d\d:\d\d$/);
    // Read back, it is the local midnight of that day.
    const back = new Date(text);
    expect([back.getFullYear(), back.getMonth(), back.getDate(), back.getHours()]).toEqual([2026, 2, 30, 0]);
  });
});
