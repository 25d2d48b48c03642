import { useQueryClient } from '@tanstack/react-query';
import { useEffect } from 'react';

import { on } from '../api/bridge';
import { queryKeys } from './keys';

// Keeps cached data in step with what the back end announces: a due reminder reloads every
// reminder list.
export function useBackendEvents(): void {
  const queryClient = useQueryClient();
  useEffect(
    () =>
      on('reminder:due', () => {
        void queryClient.invalidateQueries({ queryKey: queryKeys.reminders });
      }),
    [queryClient],
  );
}
