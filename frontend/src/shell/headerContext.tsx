// What a view publishes to the header: action buttons at its right and an optional search box.
// Both are cleared when the view goes away.
import {
  createContext,
  useContext,
  useEffect,
  useMemo,
  useState,
  type ReactNode,
} from 'react';

export interface HeaderAction {
  id: string;
  icon?: ReactNode;
  label: string;
  title?: string;
  onClick: () => void;
  primary?: boolean;
  active?: boolean;
  disabled?: boolean;
}

interface HeaderSearch {
  placeholder: string;
  text: string;
}

interface HeaderContextValue {
  actions: HeaderAction[];
  search: HeaderSearch | null;
  setActions: (actions: HeaderAction[]) => void;
  setSearch: (search: HeaderSearch | null) => void;
  setSearchText: (text: string) => void;
}

const HeaderContext = createContext<HeaderContextValue | null>(null);

export function HeaderProvider({ children }: { children: ReactNode }) {
  const [actions, setActions] = useState<HeaderAction[]>([]);
  const [search, setSearch] = useState<HeaderSearch | null>(null);
  const value = useMemo<HeaderContextValue>(
    () => ({
      actions,
      search,
      setActions,
      setSearch,
      setSearchText: (text) => setSearch((s) => (s ? { ...s, text } : s)),
    }),
    [actions, search],
  );
  return <HeaderContext.Provider value={value}>{children}</HeaderContext.Provider>;
}

export function useHeader(): HeaderContextValue {
  const ctx = useContext(HeaderContext);
  if (!ctx) throw new Error('the header hooks need a HeaderProvider above them');
  return ctx;
}

// Publishes the view's actions while it is shown. Pass a list built with useMemo (or one that
// changes only when its content does) so the header is not redrawn on every draw of the view.
export function useHeaderActions(actions: HeaderAction[]): void {
  const { setActions } = useHeader();
  useEffect(() => {
    setActions(actions);
  }, [actions, setActions]);
  useEffect(() => () => setActions([]), [setActions]);
}

// Turns on the header's search box while the view is shown and returns the typed text.
export function useHeaderSearch(placeholder = 'Search…'): string {
  const { search, setSearch } = useHeader();
  useEffect(() => {
    setSearch({ placeholder, text: '' });
    return () => setSearch(null);
  }, [placeholder, setSearch]);
  return search?.text ?? '';
}
