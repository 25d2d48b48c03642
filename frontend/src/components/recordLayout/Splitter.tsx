// The draggable divider beside a resizable panel: pointer drag, or focus and the arrow keys, Home
// and End. The panel's owner keeps the width; the splitter reports moves while a drag runs and
// the final width when a drag ends or a key moved it (the moment to save it).
import { useRef, type KeyboardEvent } from 'react';

import { focusRing } from '../../ui/Button';

const KEY_STEP = 16;

export function Splitter({
  label,
  width,
  min,
  max,
  grow,
  onMove,
  onCommit,
  className = '',
}: {
  label: string;
  width: number;
  min: number;
  max: number;
  // 1 when moving the divider right widens the panel (a list on the left), -1 when moving it
  // left does (a panel at the right edge).
  grow: 1 | -1;
  onMove: (width: number) => void;
  onCommit: (width: number) => void;
  className?: string;
}) {
  const drag = useRef<{ x: number; width: number } | null>(null);
  const clamp = (w: number) => Math.round(Math.min(max, Math.max(min, w)));

  const onKey = (e: KeyboardEvent<HTMLDivElement>) => {
    let next: number | null = null;
    if (e.key === 'ArrowLeft') next = width - KEY_STEP * grow;
    else if (e.key === 'ArrowRight') next = width + KEY_STEP * grow;
    else if (e.key === 'Home') next = min;
    else if (e.key === 'End') next = max;
    if (next === null) return;
    e.preventDefault();
    onCommit(clamp(next));
  };

  return (
    <div
      role="separator"
      aria-orientation="vertical"
      aria-label={label}
      aria-valuenow={width}
      aria-valuemin={min}
      aria-valuemax={max}
      tabIndex={0}
      onKeyDown={onKey}
      onPointerDown={(e) => {
        e.preventDefault();
        e.currentTarget.setPointerCapture?.(e.pointerId);
        drag.current = { x: e.clientX, width };
      }}
      onPointerMove={(e) => {
        if (!drag.current) return;
        onMove(clamp(drag.current.width + (e.clientX - drag.current.x) * grow));
      }}
      onPointerUp={(e) => {
        if (!drag.current) return;
        const start = drag.current;
        drag.current = null;
        onCommit(clamp(start.width + (e.clientX - start.x) * grow));
      }}
      className={`shrink-0 cursor-col-resize touch-none bg-transparent hover:bg-indigo-500/30 ${focusRing} ${className}`}
    />
  );
}
