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
}: {
  queryClient: QueryClient;
  bridge: Bridge;
  navStore?: NavStore;
}) {
  const dropReads = useCallback(() => queryClient.clear(), [queryClient]);
  return (
    <ApiProvider bridge={bridge}>
      <StartupGate onStale={dropReads}>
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
