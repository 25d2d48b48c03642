// Two panes side by side with a draggable divider. The left width is kept between `min` and the
// container's width less `reserve`, and stored under `storageKey` when a drag ends.
import { useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';

import { focusRing } from '../ui/Button';

function readWidth(key: string, fallback: number): number {
  const n = Number(localStorage.getItem(key));
  return Number.isFinite(n) && n > 0 ? n : fallback;
}

export function clampWidth(width: number, min: number, containerWidth: number, reserve: number): number {
  return Math.max(min, Math.min(width, containerWidth - reserve));
}

export function SplitPane({
  left,
  right,
  storageKey,
  defaultWidth,
  min,
  reserve,
  label = 'Resize',
}: {
  left: ReactNode;
  right: ReactNode;
  storageKey: string;
  defaultWidth: number;
  min: number;
  reserve: number;
  label?: string;
}) {
  const box = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(() => readWidth(storageKey, defaultWidth));
  const [boxWidth, setBoxWidth] = useState(0);
  useEffect(() => {
    const el = box.current;
    if (!el) return;
    const ro = new ResizeObserver(() => setBoxWidth(el.clientWidth));
    ro.observe(el);
    setBoxWidth(el.clientWidth);
    return () => ro.disconnect();
  }, []);
  const shown = boxWidth ? clampWidth(width, min, boxWidth, reserve) : width;

  const startDrag = (e: React.PointerEvent) => {
    e.preventDefault();
    const startX = e.clientX;
    const startW = shown;
    let last = startW;
    const move = (ev: PointerEvent) => {
      last = clampWidth(startW + ev.clientX - startX, min, box.current?.clientWidth ?? Infinity, reserve);
      setWidth(last);
    };
    const up = () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      localStorage.setItem(storageKey, String(Math.round(last)));
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
  };
  const onKey = (e: KeyboardEvent) => {
    const step = e.key === 'ArrowLeft' ? -20 : e.key === 'ArrowRight' ? 20 : 0;
    if (!step) return;
    e.preventDefault();
    const next = clampWidth(shown + step, min, box.current?.clientWidth ?? Infinity, reserve);
    setWidth(next);
    localStorage.setItem(storageKey, String(Math.round(next)));
  };

  return (
    <div ref={box} className="flex h-full min-h-0 w-full">
      <div style={{ width: shown }} className="h-full min-h-0 shrink-0 overflow-hidden">
        {left}
      </div>
      <div
        role="separator"
        aria-orientation="vertical"
        aria-label={label}
        aria-valuenow={Math.round(shown)}
        tabIndex={0}
        onPointerDown={startDrag}
        onKeyDown={onKey}
        className={`w-1.5 shrink-0 cursor-col-resize bg-neutral-800 hover:bg-indigo-500 ${focusRing}`}
      />
      <div className="flex h-full min-h-0 min-w-0 flex-1">{right}</div>
    </div>
  );
}
