// A short note shown for two seconds beside the pointer (or beside the chip when the keyboard
// acted), outside the editor's editable area.
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';

export const POINTER_NOTE_MS = 2000;

interface Note {
  text: string;
  x: number;
  y: number;
}

export function usePointerNote(): [ReactNode, (text: string, x: number, y: number) => void] {
  const [note, setNote] = useState<Note | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );

  const show = useCallback((text: string, x: number, y: number) => {
    if (timer.current) clearTimeout(timer.current);
    setNote({ text, x, y });
    timer.current = setTimeout(() => setNote(null), POINTER_NOTE_MS);
  }, []);

  const view = note
    ? createPortal(
        <div
          role="status"
          className="pointer-events-none fixed z-50 rounded-md border border-neutral-700 bg-neutral-900 px-2 py-1 text-xs text-neutral-100 shadow-lg"
          style={{ left: note.x + 12, top: note.y + 12 }}
        >
          {note.text}
        </div>,
        document.body,
      )
    : null;
  return [view, show];
}
