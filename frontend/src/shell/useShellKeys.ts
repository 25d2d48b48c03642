// Keys of the whole window: Ctrl+K (Cmd+K) toggles the palette, Alt+Left and Alt+Right walk the
// history.
import { useLayoutEffect } from 'react';

import { useNavStore } from '../nav/NavigationProvider';
import { useShell } from './shellContext';

export function useShellKeys(): void {
  const store = useNavStore();
  const { setPaletteOpen } = useShell();
  // Attached as the frame is put in place rather than after it is painted, so a key pressed as
  // soon as the window shows is not lost.
  useLayoutEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && !e.altKey && e.key.toLowerCase() === 'k') {
        e.preventDefault();
        setPaletteOpen((open) => !open);
      } else if (e.altKey && !e.ctrlKey && !e.metaKey && e.key === 'ArrowLeft') {
        e.preventDefault();
        store.goBack();
      } else if (e.altKey && !e.ctrlKey && !e.metaKey && e.key === 'ArrowRight') {
        e.preventDefault();
        store.goForward();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [store, setPaletteOpen]);
}
