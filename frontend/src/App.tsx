import { QueryClientProvider, type QueryClient } from '@tanstack/react-query';
import { useCallback } from 'react';

import { ApiProvider } from './api/ApiProvider';
import type { Bridge } from './api/bridge';
import { useBackendEvents } from './cache/useBackendEvents';
import { StartupGate } from './gate/StartupGate';
import { NavigationProvider } from './nav/NavigationProvider';
import type { NavStore } from './nav/store';
import { HeaderProvider } from './shell/headerContext';
import { MainLayout } from './shell/MainLayout';
import { useReminderOpen } from './shell/reminderSource';
import { ShellProvider } from './shell/shellContext';

function Shell() {
  useBackendEvents();
  useReminderOpen();
  return <MainLayout />;
}

export function App({
  queryClient,
  bridge,
  navStore,
  needsMigration,
}: {
  queryClient: QueryClient;
  bridge: Bridge;
  navStore?: NavStore;
  // The start-up gate's question, when main.tsx has already put it.
  needsMigration?: Promise<boolean>;
}) {
  const dropReads = useCallback(() => queryClient.clear(), [queryClient]);
  return (
    <ApiProvider bridge={bridge}>
      <StartupGate onStale={dropReads} asked={needsMigration}>
        <QueryClientProvider client={queryClient}>
          <NavigationProvider store={navStore}>
            <ShellProvider>
              <HeaderProvider>
                <Shell />
              </HeaderProvider>
            </ShellProvider>
          </NavigationProvider>
        </QueryClientProvider>
      </StartupGate>
    </ApiProvider>
  );
}
