import { createContext, useContext, useMemo, useSyncExternalStore, type ReactNode } from 'react';

import { createNavStore, type NavStore } from './store';
import type { Navigation } from './types';

const NavContext = createContext<NavStore | null>(null);

function browserStorage(): Storage | undefined {
  try {
    return window.localStorage;
  } catch {
    return undefined;
  }
}

// Holds the one navigation store of the page; tests pass their own.
export function NavigationProvider({ store, children }: { store?: NavStore; children: ReactNode }) {
  const value = useMemo(() => store ?? createNavStore(browserStorage()), [store]);
  return <NavContext.Provider value={value}>{children}</NavContext.Provider>;
}

export function useNavStore(): NavStore {
  const store = useContext(NavContext);
  if (!store) throw new Error('useNavigation needs a NavigationProvider above it');
  return store;
}

// The navigation state and its operations; the component draws again on every change.
export function useNavigation(): Navigation {
  const store = useNavStore();
  const state = useSyncExternalStore(store.subscribe, store.getState);
  return useMemo(() => ({ ...store, ...state }), [store, state]);
}
