import { useQueryClient } from '@tanstack/react-query';
import { useEffect } from 'react';

import { useApi } from '../api/ApiProvider';
import { queryKeys } from './keys';

// Keeps cached data in step with what the back end announces: a due reminder reloads every
// reminder list.
export function useBackendEvents(): void {
  const queryClient = useQueryClient();
  const api = useApi();
  useEffect(
    () =>
      api.on('reminder:due', () => {
        void queryClient.invalidateQueries({ queryKey: queryKeys.reminders });
      }),
    [api, queryClient],
  );
}
