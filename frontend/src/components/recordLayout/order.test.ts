import { describe, expect, it } from 'vitest';

import { actorsByName, projectsByName, threadsOldestFirst, topicsNewestFirst } from './order';

describe('list orders shared by both stores', () => {
  it('projects by name, case and number width aside, equal names by id', () => {
    // The SQLite store's byte order would put "Zeta" and "Sprint 10" first; the JSON store's is the id.
    const list = [
      { id: 'c', name: 'sprint 2' },
      { id: 'a', name: 'Zeta' },
      { id: 'e', name: 'alpha' },
      { id: 'b', name: 'Sprint 10' },
      { id: 'f', name: 'Alpha' },
      { id: 'd', name: 'beta' },
    ];
    expect(projectsByName(list).map((p) => p.id)).toEqual(['e', 'f', 'd', 'c', 'b', 'a']);
  });

  it('actors by first name, then last name', () => {
    const list = [
      { id: '1', name: 'maya', lastName: 'Zhou' },
      { id: '2', name: 'Ben', lastName: '' },
      { id: '3', name: 'Maya', lastName: 'chen' },
    ];
    expect(actorsByName(list).map((a) => a.id)).toEqual(['2', '3', '1']);
  });

  it('topics newest first and threads oldest first whatever the time form, equal times by name', () => {
    const list = [
      { id: 'old', name: 'Old', createdAt: '2026-01-01T10:00:00Z' },
      { id: 'b', name: 'beta', createdAt: '2026-03-01T10:00:00.123456789Z' },
      { id: 'a', name: 'Alpha', createdAt: '2026-03-01T11:00:00.123456789+01:00' },
      { id: 'new', name: 'New', createdAt: '2026-03-02T09:00:00.5Z' },
    ];
    expect(topicsNewestFirst(list).map((t) => t.id)).toEqual(['new', 'a', 'b', 'old']);
    expect(threadsOldestFirst(list).map((t) => t.id)).toEqual(['old', 'a', 'b', 'new']);
  });
});
