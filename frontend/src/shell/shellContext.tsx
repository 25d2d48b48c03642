// Shell-wide overlays: the projects screen and the command palette.
import { createContext, useContext, useMemo, useState, type ReactNode } from 'react';

interface ShellContextValue {
  projectsOpen: boolean;
  openProjects: () => void;
  closeProjects: () => void;
  paletteOpen: boolean;
  setPaletteOpen: (open: boolean | ((open: boolean) => boolean)) => void;
}

const ShellContext = createContext<ShellContextValue | null>(null);

export function ShellProvider({ children }: { children: ReactNode }) {
  const [projectsOpen, setProjectsOpen] = useState(false);
  const [paletteOpen, setPaletteOpen] = useState(false);
  const value = useMemo<ShellContextValue>(
    () => ({
      projectsOpen,
      openProjects: () => setProjectsOpen(true),
      closeProjects: () => setProjectsOpen(false),
      paletteOpen,
      setPaletteOpen,
    }),
    [projectsOpen, paletteOpen],
  );
  return <ShellContext.Provider value={value}>{children}</ShellContext.Provider>;
}

export function useShell(): ShellContextValue {
  const ctx = useContext(ShellContext);
  if (!ctx) throw new Error('useShell needs a ShellProvider above it');
  return ctx;
}
