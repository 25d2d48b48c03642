import { useQueryClient, type QueryKey } from '@tanstack/react-query';
import { useEffect } from 'react';

import { useApi } from '../api/ApiProvider';
import { createCoalescer } from './coalesce';
import { queryKeys } from './keys';

// Keeps cached data in step with what the back end announces: due reminders reload every
// reminder list. The poller announces each pending reminder on every tick, so a tick's burst is
// coalesced into one invalidation of each key it touches.
export function useBackendEvents(): void {
  const queryClient = useQueryClient();
  const api = useApi();
  useEffect(() => {
    const invalidations = createCoalescer<QueryKey>((keys) => {
      // A list already loading answers the announcement too: it is not cancelled and loaded again
      // (at start-up the first tick's events meet the first screen's own requests).
      for (const queryKey of keys) {
        void queryClient.invalidateQueries({ queryKey }, { cancelRefetch: false });
      }
    });
    const off = api.on('reminder:due', () => invalidations.add(queryKeys.reminders));
    return () => {
      off();
      invalidations.dispose();
    };
  }, [api, queryClient]);
}
