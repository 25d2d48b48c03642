import { QueryClient } from '@tanstack/react-query';
import { describe, expect, it, vi } from 'vitest';

import { appendTo, patchIn, removeFrom, replaceIn, runChange, setTo } from './change';

interface Item {
  id: string;
  name: string;
}

function clientWith(entries: [readonly unknown[], unknown][]): QueryClient {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  for (const [key, value] of entries) client.setQueryData(key, value);
  return client;
}

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const a = { id: 'a', name: 'Alpha' };
const b = { id: 'b', name: 'Beta' };

describe('cache edits', () => {
  it.each([
    ['appendTo adds a new record', appendTo(['l'], { id: 'c', name: 'C' }), [a, b, { id: 'c', name: 'C' }]],
    ['appendTo keeps a record that is there already', appendTo(['l'], a), [a, b]],
    ['replaceIn swaps the record with the same id', replaceIn(['l'], { id: 'b', name: 'B2' }), [a, { id: 'b', name: 'B2' }]],
    ['patchIn changes only the given fields', patchIn<Item>(['l'], 'a', { name: 'A2' }), [{ id: 'a', name: 'A2' }, b]],
    ['removeFrom drops the record', removeFrom(['l'], 'a'), [b]],
    ['setTo replaces the value', setTo(['l'], []), []],
  ])('%s', (_, edit, expected) => {
    expect(edit.update([a, b])).toEqual(expected);
  });

  it('leaves a list that was never loaded unloaded, and edits a single cached record', () => {
    expect(appendTo(['l'], a).update(undefined)).toBeUndefined();
    expect(removeFrom(['l'], 'a').update(undefined)).toBeUndefined();
    expect(patchIn<Item>(['one'], 'a', { name: 'X' }).update(a)).toEqual({ id: 'a', name: 'X' });
    expect(patchIn<Item>(['one'], 'a', { name: 'X' }).update(b)).toBe(b);
    expect(replaceIn(['one'], { id: 'b', name: 'B2' }).update(b)).toEqual({ id: 'b', name: 'B2' });
  });
});

describe('runChange', () => {
  it('updates the cached lists in place on success and reloads only the refresh keys', async () => {
    const client = clientWith([
      [['projects'], [a]],
      [['wiki', 'a'], []],
    ]);
    const invalidate = vi.spyOn(client, 'invalidateQueries');
    const created = { id: 'n', name: 'New' };
    const result = await runChange(
      client,
      {
        call: async (name: string) => ({ ...created, name }),
        onSuccess: (p) => [appendTo(['projects'], p)],
        refresh: () => [['wiki', 'a']],
      },
      'New',
    );
    expect(result).toEqual(created);
    expect(client.getQueryData(['projects'])).toEqual([a, created]);
    expect(invalidate.mock.calls.map((c) => c[0]?.queryKey)).toEqual([['wiki', 'a']]);
  });

  it('shows an optimistic edit before the call returns', async () => {
    const client = clientWith([[['projects'], [a, b]]]);
    const call = deferred<null>();
    const pending = runChange(client, {
      call: () => call.promise,
      optimistic: () => [removeFrom(['projects'], 'a'), patchIn<Item>(['projects'], 'b', { name: 'Renamed' })],
    });
    await vi.waitFor(() =>
      expect(client.getQueryData(['projects'])).toEqual([{ id: 'b', name: 'Renamed' }]),
    );
    call.resolve(null);
    await pending;
    expect(client.getQueryData(['projects'])).toEqual([{ id: 'b', name: 'Renamed' }]);
  });

  it('puts the previous value back and reloads the affected keys when the call fails', async () => {
    const client = clientWith([
      [['projects'], [a, b]],
      [['deadlines', 'a'], ['d1']],
    ]);
    const invalidate = vi.spyOn(client, 'invalidateQueries');
    const onSuccess = vi.fn(() => []);
    const failing = runChange(
      client,
      {
        call: async (_id: string) => {
          throw new Error('disk full');
        },
        optimistic: (id) => [removeFrom(['projects'], id)],
        onSuccess,
        invalidate: () => [['deadlines', 'a']],
      },
      'a',
    );
    await expect(failing).rejects.toThrow('disk full');
    expect(client.getQueryData(['projects'])).toEqual([a, b]);
    expect(onSuccess).not.toHaveBeenCalled();
    const keys = invalidate.mock.calls.map((c) => c[0]?.queryKey);
    expect(keys).toEqual(expect.arrayContaining([['deadlines', 'a'], ['projects']]));
  });

  it('keeps an optimistic value from being overwritten by a read still in flight', async () => {
    const client = clientWith([]);
    const read = deferred<Item[]>();
    const loading = client.fetchQuery({ queryKey: ['projects'], queryFn: () => read.promise });
    client.setQueryData(['projects'], [a]);
    await runChange(client, {
      call: async () => null,
      optimistic: () => [patchIn<Item>(['projects'], 'a', { name: 'Mine' })],
    });
    read.resolve([{ id: 'a', name: 'Stale' }]);
    await loading.catch(() => undefined);
    expect(client.getQueryData(['projects'])).toEqual([{ id: 'a', name: 'Mine' }]);
  });
});
