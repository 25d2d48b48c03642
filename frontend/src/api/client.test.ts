import { beforeEach, describe, expect, it } from 'vitest';

import type { Bridge, EventHandler } from './bridge';
import { createApi, normalizeValue } from './client';
import { methodResults } from './generated';

const answers = new Map<string, unknown>();
const calls: { object: string; method: string; args: readonly unknown[] }[] = [];
const handlers = new Map<string, EventHandler>();

const bridge: Bridge = {
  kind: 'browser',
  async call(object, method, args = []) {
    calls.push({ object, method, args });
    return answers.get(`${object}.${method}`) ?? null;
  },
  on(event, handler) {
    handlers.set(event, handler);
    return () => handlers.delete(event);
  },
  reloadPage() {},
};

const api = createApi(bridge);

beforeEach(() => {
  answers.clear();
  calls.length = 0;
});

describe('client', () => {
  it('has every generated method and calls it by object and method name', async () => {
    for (const [object, methods] of Object.entries(methodResults)) {
      for (const method of Object.keys(methods)) {
        const bound = (api as unknown as Record<string, Record<string, unknown>>)[object]?.[method];
        expect(typeof bound, `${object}.${method}`).toBe('function');
      }
    }
    await api.ReminderAPI.ListByProject('p1');
    await api.ReminderAPI.Create('p1', '', '', '', 'call', '2025-01-01T09:00:00Z');
    expect(calls).toEqual([
      { object: 'ReminderAPI', method: 'ListByProject', args: ['p1'] },
      { object: 'ReminderAPI', method: 'Create', args: ['p1', '', '', '', 'call', '2025-01-01T09:00:00Z'] },
    ]);
  });

  it.each([
    ['ProjectAPI.List', () => api.ProjectAPI.List()],
    ['NodeAPI.GetDefinitions', () => api.NodeAPI.GetDefinitions()],
    ['ReminderAPI.ListPending', () => api.ReminderAPI.ListPending()],
    ['ReminderAPI.ListAll', () => api.ReminderAPI.ListAll()],
    ['ReminderAPI.ListAllByProject', () => api.ReminderAPI.ListAllByProject('p1')],
  ])('reads a null list from %s as empty', async (_name, fn) => {
    await expect(fn()).resolves.toEqual([]);
  });

  it('resolves methods that return only an error with nothing, and booleans strictly', async () => {
    await expect(api.ReminderAPI.Dismiss('r1')).resolves.toBeUndefined();
    await expect(api.MigrationAPI.NeedsMigration()).resolves.toBe(false);
    answers.set('MigrationAPI.NeedsMigration', true);
    await expect(api.MigrationAPI.NeedsMigration()).resolves.toBe(true);
  });

  it('passes rejections through with the back end message', async () => {
    const failing: Bridge = { ...bridge, call: () => Promise.reject(new Error('not found')) };
    await expect(createApi(failing).ReminderAPI.GetByID('x')).rejects.toThrow('not found');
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
    expect(await api.NodeAPI.GetDefinitions()).toEqual([
      { type: 'urn:lh:node:a', label: 'A', icon: 'box', contextTypes: [], allowedChildren: [], defaultContent: {} },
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

  it('normalises nodes wherever a record carries them, nested children included', async () => {
    answers.set('ProjectAPI.List', [
      { id: 'p1', name: 'A', createdAt: '', updatedAt: '' },
      {
        id: 'p2',
        name: 'B',
        createdAt: '',
        updatedAt: '',
        nodes: [
          {
            id: 'n1',
            type: 't',
            contextId: 'p2',
            contextType: 'project',
            position: 2,
            children: [{ id: 'n2', parentId: 'n1', content: { x: 1 } }],
          },
        ],
      },
    ]);
    const [plain, withNodes] = await api.ProjectAPI.List();
    expect(plain).toEqual({ id: 'p1', name: 'A', createdAt: '', updatedAt: '' });
    const node = withNodes?.nodes?.[0];
    expect(node).toMatchObject({ parentId: null, actorId: null, content: {}, position: 2 });
    expect(node?.children[0]).toMatchObject({ id: 'n2', parentId: 'n1', content: { x: 1 }, children: [] });
  });

  it('reads result types as the generator writes them', () => {
    expect(normalizeValue('(string | null)[]', null)).toEqual([]);
    expect(normalizeValue('Reminder | null', null)).toBeNull();
    expect(normalizeValue('number', null)).toBe(0);
    expect(normalizeValue('string', undefined)).toBe('');
    expect(normalizeValue('Task', { id: 't', projectIds: null })).toEqual({ id: 't', projectIds: [] });
  });

  it('types arguments and results from the binding', async () => {
    // @ts-expect-error ids travel as text
    await api.ReminderAPI.Dismiss(5);
    // @ts-expect-error ListAll takes no arguments
    await api.ReminderAPI.ListAll('p1');
    const reminders: { message: string }[] = await api.ReminderAPI.ListAll();
    expect(reminders).toEqual([]);
  });

  it('delivers typed events', () => {
    const got: string[] = [];
    const off = api.on('reminder:due', (reminder) => got.push(reminder.message));
    handlers.get('reminder:due')?.({ id: 'r1', message: 'call' });
    off();
    expect(got).toEqual(['call']);
    expect(handlers.has('reminder:due')).toBe(false);
  });
});
