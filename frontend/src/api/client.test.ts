import { beforeEach, describe, expect, it, vi } from 'vitest';

const answers = new Map<string, unknown>();
const calls: { object: string; method: string; args: readonly unknown[] }[] = [];

vi.mock('./bridge', () => ({
  call: async (object: string, method: string, args: readonly unknown[] = []) => {
    calls.push({ object, method, args });
    return answers.get(`${object}.${method}`) ?? null;
  },
}));

const { NodeAPI, ProjectAPI, ReminderAPI, MigrationAPI, normalizeNode } = await import('./client');

beforeEach(() => {
  answers.clear();
  calls.length = 0;
});

describe('client', () => {
  it.each([
    ['ProjectAPI.List', () => ProjectAPI.List()],
    ['NodeAPI.GetDefinitions', () => NodeAPI.GetDefinitions()],
    ['ReminderAPI.ListPending', () => ReminderAPI.ListPending()],
    ['ReminderAPI.ListAllUndismissed', () => ReminderAPI.ListAllUndismissed()],
    ['ReminderAPI.ListAll', () => ReminderAPI.ListAll()],
    ['ReminderAPI.ListByProject', () => ReminderAPI.ListByProject('p1')],
    ['ReminderAPI.ListAllByProject', () => ReminderAPI.ListAllByProject('p1')],
  ])('reads a null list from %s as empty', async (_name, fn) => {
    await expect(fn()).resolves.toEqual([]);
  });

  it('passes arguments in order', async () => {
    await ReminderAPI.ListByProject('p1');
    await ReminderAPI.Dismiss('r1');
    expect(calls).toEqual([
      { object: 'ReminderAPI', method: 'ListByProject', args: ['p1'] },
      { object: 'ReminderAPI', method: 'Dismiss', args: ['r1'] },
    ]);
  });

  it('fills the gaps of node definitions', async () => {
    answers.set('NodeAPI.GetDefinitions', [
      { type: 'urn:lh:node:a', label: 'A', icon: 'box', contextTypes: null },
      {
        type: 'urn:lh:node:b',
        label: 'B',
        icon: 'text',
        contextTypes: ['wiki'],
        allowedChildren: ['urn:lh:node:a'],
        defaultContent: { text: '' },
      },
    ]);
    expect(await NodeAPI.GetDefinitions()).toEqual([
      {
        type: 'urn:lh:node:a',
        label: 'A',
        icon: 'box',
        contextTypes: [],
        allowedChildren: [],
        defaultContent: {},
      },
      {
        type: 'urn:lh:node:b',
        label: 'B',
        icon: 'text',
        contextTypes: ['wiki'],
        allowedChildren: ['urn:lh:node:a'],
        defaultContent: { text: '' },
      },
    ]);
  });

  it('normalises nodes, including nested children', () => {
    const node = normalizeNode({
      id: 'n1',
      type: 't',
      contextId: 'c',
      contextType: 'wiki',
      position: 2,
      createdAt: '2025-01-01T00:00:00Z',
      updatedAt: '2025-01-02T00:00:00Z',
      children: [{ id: 'n2', parentId: 'n1', content: { x: 1 } }],
    });
    expect(node).toMatchObject({ parentId: null, actorId: null, content: {}, position: 2 });
    expect(node.children[0]).toMatchObject({ id: 'n2', parentId: 'n1', content: { x: 1 }, children: [] });
  });

  it('answers NeedsMigration with a strict boolean', async () => {
    await expect(MigrationAPI.NeedsMigration()).resolves.toBe(false);
    answers.set('MigrationAPI.NeedsMigration', true);
    await expect(MigrationAPI.NeedsMigration()).resolves.toBe(true);
  });
});
