import { QueryClient } from '@tanstack/react-query';

// Results stay fresh for 30 s, a failed read is retried once, a failed change never, and nothing
// reloads just because the window regained focus.
export function createQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: { staleTime: 30_000, retry: 1, refetchOnWindowFocus: false },
      mutations: { retry: false },
    },
  });
}
