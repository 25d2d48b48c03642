// The one way the page changes data: call the bound method; on success update the cached lists
// in place; on failure put back what was changed ahead of the call and reload the affected keys.
// Optimistic edits (renames, project deletes and deadlines, block content) are applied before
// the call and rolled back if it fails.
import { useQueryClient, type QueryClient, type QueryKey } from '@tanstack/react-query';
import { useCallback, useRef } from 'react';

// An edit of one cached result; `update` receives undefined when nothing is cached yet and may
// return undefined to leave it so.
export interface CacheEdit {
  key: QueryKey;
  update: (old: unknown) => unknown;
}

export interface ChangePlan<A extends unknown[], R> {
  call: (...args: A) => Promise<R>;
  optimistic?: (...args: A) => CacheEdit[];
  onSuccess?: (result: R, ...args: A) => CacheEdit[];
  // Keys reloaded when the call fails (beside the rollback of the optimistic edits).
  invalidate?: (...args: A) => QueryKey[];
  // Keys reloaded after success, for data the change touches but that is not edited in place.
  refresh?: (result: R, ...args: A) => QueryKey[];
}

interface WithId {
  id: string;
}

function listOf(old: unknown): WithId[] | undefined {
  return Array.isArray(old) ? (old as WithId[]) : undefined;
}

// Appends a created record to a cached list (a list not loaded yet stays unloaded).
export function appendTo<T extends WithId>(key: QueryKey, item: T): CacheEdit {
  return {
    key,
    update: (old) => {
      const list = listOf(old);
      if (!list) return old;
      return list.some((r) => r.id === item.id) ? list : [...list, item];
    },
  };
}

// Puts an updated record in place of the cached one with its id.
export function replaceIn<T extends WithId>(key: QueryKey, item: T): CacheEdit {
  return {
    key,
    update: (old) => {
      const list = listOf(old);
      if (list) return list.map((r) => (r.id === item.id ? item : r));
      const one = old as WithId | undefined;
      return one && typeof one === 'object' && one.id === item.id ? item : old;
    },
  };
}

// Changes some fields of the record with this id, in a list or as a single cached record.
export function patchIn<T extends WithId>(key: QueryKey, id: string, fields: Partial<T>): CacheEdit {
  return {
    key,
    update: (old) => {
      const list = listOf(old);
      if (list) return list.map((r) => (r.id === id ? { ...r, ...fields } : r));
      const one = old as WithId | undefined;
      return one && typeof one === 'object' && one.id === id ? { ...one, ...fields } : old;
    },
  };
}

export function removeFrom(key: QueryKey, id: string): CacheEdit {
  return {
    key,
    update: (old) => {
      const list = listOf(old);
      return list ? list.filter((r) => r.id !== id) : old;
    },
  };
}

export function setTo(key: QueryKey, value: unknown): CacheEdit {
  return { key, update: () => value };
}

function apply(client: QueryClient, edits: CacheEdit[]): void {
  for (const edit of edits) {
    const old = client.getQueryData(edit.key);
    const next = edit.update(old);
    if (next !== old && next !== undefined) client.setQueryData(edit.key, next);
  }
}

export async function runChange<A extends unknown[], R>(
  client: QueryClient,
  plan: ChangePlan<A, R>,
  ...args: A
): Promise<R> {
  const edits = plan.optimistic?.(...args) ?? [];
  const saved = new Map<string, { key: QueryKey; value: unknown }>();
  if (edits.length) {
    // A read still in flight would overwrite the optimistic value with the old one.
    await Promise.all(edits.map((e) => client.cancelQueries({ queryKey: e.key, exact: true })));
    for (const e of edits) {
      const hash = JSON.stringify(e.key);
      if (!saved.has(hash)) saved.set(hash, { key: e.key, value: client.getQueryData(e.key) });
    }
    apply(client, edits);
  }
  let result: R;
  try {
    result = await plan.call(...args);
  } catch (error) {
    for (const { key, value } of saved.values()) client.setQueryData(key, value);
    const keys = [...(plan.invalidate?.(...args) ?? []), ...[...saved.values()].map((s) => s.key)];
    for (const queryKey of keys) void client.invalidateQueries({ queryKey });
    throw error;
  }
  if (plan.onSuccess) apply(client, plan.onSuccess(result, ...args));
  for (const queryKey of plan.refresh?.(result, ...args) ?? []) {
    void client.invalidateQueries({ queryKey });
  }
  return result;
}

// The change as a stable function for a view; the plan may be a new object on every draw.
export function useChange<A extends unknown[], R>(
  plan: ChangePlan<A, R>,
): (...args: A) => Promise<R> {
  const client = useQueryClient();
  const latest = useRef(plan);
  latest.current = plan;
  return useCallback((...args: A) => runChange(client, latest.current, ...args), [client]);
}
