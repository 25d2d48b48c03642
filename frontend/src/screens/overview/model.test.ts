import { describe, expect, it } from 'vitest';

import type { ActivityEntry, Deadline, Reminder, Thread } from '../../api/generated';
import {
  deadlineBuckets,
  deriveActivity,
  groupByDay,
  mergeActivity,
  nextTimeChange,
  normaliseFilters,
  reminderBuckets,
  type Task,
  type Topic,
} from './model';

const task = (id: string, projectIds: string[], startedAt?: string, doneAt?: string): Task => ({
  id,
  projectIds,
  title: id,
  startedAt,
  doneAt,
  createdAt: '2026-01-01T00:00:00Z',
  updatedAt: '2026-01-01T00:00:00Z',
});
const topic = (id: string, projectId: string, createdAt: string): Topic => ({
  id,
  projectId,
  name: id,
  description: '',
  state: 'open',
  resolution: '',
  createdAt,
  updatedAt: createdAt,
});
const thread = (id: string, topicId: string, createdAt: string): Thread => ({ id, topicId, name: id, createdAt });
const stored = (id: string, kind: string, projectId: string, createdAt: string): ActivityEntry => ({
  id,
  kind,
  resourceId: 'x',
  projectId,
  createdAt,
});

describe('activity feed', () => {
  const derived = deriveActivity(
    [task('t1', ['p1', 'p2'], '2026-06-01T08:00:00Z', '2026-06-03T08:00:00Z'), task('t2', [], undefined)],
    [topic('top', 'p2', '2026-06-02T08:00:00Z')],
    [thread('th', 'top', '2026-06-02T09:00:00Z')],
  );
  const log = [
    stored('s1', 'task-status-changed', 'p1', '2026-06-02T12:00:00Z'),
    stored('s2', 'topic-thread-message', 'p2', '2026-06-04T12:00:00Z'),
  ];

  it('derives starts and ends under the first project, and topics and threads under theirs', () => {
    expect(derived.map((e) => [e.kind, e.projectId, e.createdAt])).toEqual([
      ['task-started', 'p1', '2026-06-01T08:00:00Z'],
      ['task-completed', 'p1', '2026-06-03T08:00:00Z'],
      ['topic-created', 'p2', '2026-06-02T08:00:00Z'],
      ['topic-thread-created', 'p2', '2026-06-02T09:00:00Z'],
    ]);
  });

  it.each([
    ['all', 'all', ['s2', 'done:t1', 's1', 'thread:th', 'topic:top', 'started:t1']],
    ['all', 'tasks', ['done:t1', 's1', 'started:t1']],
    ['all', 'topics', ['s2', 'thread:th', 'topic:top']],
    ['p1', 'all', ['done:t1', 's1', 'started:t1']],
    ['p2', 'tasks', []],
  ] as const)('project %s, kinds %s: newest first', (project, kinds, ids) => {
    expect(mergeActivity(log, derived, project, kinds).map((e) => e.id)).toEqual(ids);
  });

  it('groups by local day under Today, Yesterday and the weekday', () => {
    const prev = process.env.TZ;
    process.env.TZ = 'America/New_York';
    try {
      const now = new Date('2026-06-04T15:00:00Z'); // Thursday 11:00 in New York
      const feed = mergeActivity(
        [
          stored('a', 'topic-updated', 'p', '2026-06-04T13:00:00Z'),
          // 23:30 on Wednesday in New York although already Thursday in UTC.
          stored('b', 'topic-updated', 'p', '2026-06-04T03:30:00Z'),
          stored('c', 'topic-updated', 'p', '2026-06-03T05:00:00Z'),
          stored('d', 'topic-updated', 'p', '2026-06-01T16:00:00Z'),
        ],
        [],
        'all',
        'all',
      );
      expect(groupByDay(feed, now).map((d) => [d.heading, d.entries.map((e) => e.id)])).toEqual([
        ['Today', ['a']],
        ['Yesterday', ['b', 'c']],
        ['Monday, Jun 1', ['d']],
      ]);
    } finally {
      process.env.TZ = prev;
    }
  });
});

describe('counters and filters', () => {
  it('counts deadlines by calendar days, skipping done ones', () => {
    const dl = (date: string, done = false): Deadline => ({
      id: date,
      projectId: 'p',
      name: date,
      date,
      description: '',
      done,
      createdAt: '',
    });
    const now = new Date(2026, 5, 10, 23, 0);
    const b = deadlineBuckets(
      [dl('2026-06-09'), dl('2026-06-10'), dl('2026-06-17'), dl('2026-06-18'), dl('2026-06-01', true)],
      now,
      7,
    );
    expect(b).toEqual({ overdue: 1, soon: 2, later: 1 });
  });

  it('redraws when a reminder turns soon or overdue, or the day ends, and not before', () => {
    const rem = (triggerAt: string, dismissed = false) => ({ id: triggerAt, triggerAt, dismissed }) as Reminder;
    const now = new Date(2026, 5, 10, 9, 0).getTime();
    const midnight = new Date(2026, 5, 11, 0, 0).getTime();
    const at = (h: number, m = 0, day = 10) => new Date(2026, 5, day, h, m).toISOString();
    const cases: [string, Reminder[], number][] = [
      ['no reminders: midnight', [], midnight],
      ['due at 10:00 today', [rem(at(10))], new Date(2026, 5, 10, 10, 0).getTime()],
      ['past and dismissed ones do not count', [rem(at(8)), rem(at(9, 30), true)], midnight],
      ['enters the 7-day window at 15:00', [rem(at(15, 0, 17))], new Date(2026, 5, 10, 15, 0).getTime()],
      ['far ahead: midnight', [rem(at(12, 0, 30))], midnight],
    ];
    for (const [name, list, want] of cases) {
      const next = nextTimeChange(list, now, 7);
      expect(next, name).toBe(want);
      // Nothing changes before that moment, and at it the counts have moved (unless midnight).
      expect(reminderBuckets(list, next - 1, 7), name).toEqual(reminderBuckets(list, now, 7));
      if (want !== midnight) expect(reminderBuckets(list, next, 7), name).not.toEqual(reminderBuckets(list, now, 7));
    }
  });

  it('reads empty or unknown stored filters as "all"', () => {
    expect(normaliseFilters({ projectFilter: '', resourceType: '' })).toEqual({ projectFilter: 'all', resourceType: 'all' });
    expect(normaliseFilters({ projectFilter: 'p1', resourceType: 'bogus' })).toEqual({ projectFilter: 'p1', resourceType: 'all' });
    expect(normaliseFilters({ projectFilter: 'p1', resourceType: 'activity' })).toEqual({ projectFilter: 'p1', resourceType: 'activity' });
  });
});
