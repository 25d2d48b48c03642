import { createContext, useContext, useMemo, type ReactNode } from 'react';

import type { Bridge } from './bridge';
import { createApi, type ApiClient } from './client';

const ApiContext = createContext<ApiClient | null>(null);

// Hands the typed client over the given bridge to everything below; tests pass a fake bridge.
export function ApiProvider({ bridge, children }: { bridge: Bridge; children: ReactNode }) {
  const api = useMemo(() => createApi(bridge), [bridge]);
  return <ApiContext.Provider value={api}>{children}</ApiContext.Provider>;
}

export function useApi(): ApiClient {
  const api = useContext(ApiContext);
  if (!api) throw new Error('useApi needs an ApiProvider above it');
  return api;
}

// The client when there is one: for parts that also draw outside the app (an editor on its own).
export function useOptionalApi(): ApiClient | null {
  return useContext(ApiContext);
}
