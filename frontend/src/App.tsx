import { QueryClientProvider, type QueryClient } from '@tanstack/react-query';

import { useBackendEvents } from './cache/useBackendEvents';
import { StartPage } from './screens/start/StartPage';

function Shell() {
  useBackendEvents();
  return <StartPage />;
}

export function App({ queryClient }: { queryClient: QueryClient }) {
  return (
    <QueryClientProvider client={queryClient}>
      <Shell />
    </QueryClientProvider>
  );
}
