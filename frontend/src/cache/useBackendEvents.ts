import { useQueryClient, type QueryClient } from '@tanstack/react-query';
import { useEffect } from 'react';

import { useApi } from '../api/ApiProvider';
import type { Reminder } from '../api/generated';
import { createCoalescer } from './coalesce';
import { queryKeys } from './keys';

// Keeps cached data in step with what the back end announces: due reminders reload every
// reminder list. The poller announces each pending reminder on every tick, so a tick's burst is
// coalesced into one invalidation of each key it touches, and a burst whose reminders the cached
// lists already hold, unchanged, reloads nothing: with hundreds of pending reminders every tick
// would otherwise reload every reminder list (and redraw what shows them) although nothing
// changed. Changes the page makes reload the lists through their own mutations.
export function useBackendEvents(): void {
  const queryClient = useQueryClient();
  const api = useApi();
  useEffect(() => {
    // Announcements that met reminder lists still on their first load: those lists answer with
    // what is stored now, so the decision waits for them (at start-up the first tick's events meet
    // the first screen's own requests; deciding before they land would find the reminders missing
    // and load every list a second time).
    let held: Reminder[] = [];
    const decide = (reminders: Reminder[]) => {
      if (firstLoadsRunning(queryClient)) {
        held.push(...reminders);
        return;
      }
      if (cacheKnowsAll(queryClient, reminders)) return;
      void queryClient.invalidateQueries({ queryKey: queryKeys.reminders }, { cancelRefetch: false });
    };
    const due = createCoalescer<Reminder>(decide);
    const off = api.on('reminder:due', (reminder) => due.add(reminder));
    const unsubscribe = queryClient.getQueryCache().subscribe(() => {
      if (held.length === 0 || firstLoadsRunning(queryClient)) return;
      const waiting = held;
      held = [];
      queueMicrotask(() => decide(waiting));
    });
    return () => {
      off();
      unsubscribe();
      held = [];
      due.dispose();
    };
  }, [api, queryClient]);
}

function firstLoadsRunning(queryClient: QueryClient): boolean {
  return queryClient
    .getQueryCache()
    .findAll({ queryKey: queryKeys.reminders })
    .some((q) => q.state.data === undefined && q.state.fetchStatus === 'fetching');
}

const REMINDER_FIELDS = [
  'id',
  'projectId',
  'nodeId',
  'contextId',
  'contextType',
  'message',
  'triggerAt',
  'dismissed',
  'createdAt',
] as const satisfies readonly (keyof Reminder)[];

function sameReminder(a: Reminder, b: Reminder): boolean {
  return REMINDER_FIELDS.every((f) => (a[f] ?? null) === (b[f] ?? null));
}

// True when every announced reminder is held by some cached reminder list or record and every
// cached copy equals the announcement.
function cacheKnowsAll(queryClient: QueryClient, announced: readonly Reminder[]): boolean {
  const byId = new Map<string, Reminder>();
  for (const r of announced) {
    if (typeof r?.id !== 'string') return false;
    byId.set(r.id, r);
  }
  const seen = new Set<string>();
  let differs = false;
  const check = (item: unknown) => {
    const id = (item as Reminder | null)?.id;
    const news = typeof id === 'string' ? byId.get(id) : undefined;
    if (!news) return;
    seen.add(news.id);
    if (!sameReminder(item as Reminder, news)) differs = true;
  };
  for (const [, data] of queryClient.getQueriesData<unknown>({ queryKey: queryKeys.reminders })) {
    if (Array.isArray(data)) data.forEach(check);
    else check(data);
    if (differs) return false;
  }
  return seen.size === byId.size;
}
