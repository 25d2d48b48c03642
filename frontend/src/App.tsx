import { QueryClientProvider, type QueryClient } from '@tanstack/react-query';

import { ApiProvider } from './api/ApiProvider';
import type { Bridge } from './api/bridge';
import { useBackendEvents } from './cache/useBackendEvents';
import { StartPage } from './screens/start/StartPage';

function Shell() {
  useBackendEvents();
  return <StartPage />;
}

export function App({ queryClient, bridge }: { queryClient: QueryClient; bridge: Bridge }) {
  return (
    <ApiProvider bridge={bridge}>
      <QueryClientProvider client={queryClient}>
        <Shell />
      </QueryClientProvider>
    </ApiProvider>
  );
}
