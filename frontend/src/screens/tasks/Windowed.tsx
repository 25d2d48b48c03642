// Draws only the rows of a long list that are near the visible part of its scrolling parent.
// Rows have one fixed height, so positions are arithmetic and no library is needed.
import { useEffect, useRef, useState, type ReactNode } from 'react';

export const ROW_HEIGHT = 36;
const OVERSCAN = 10;
// Short lists are drawn whole: nothing to gain, and find-in-page keeps working.
const WINDOW_FROM = 150;

export function Windowed<T>({ items, render, label }: { items: T[]; render: (item: T) => ReactNode; label: string }) {
  const ref = useRef<HTMLDivElement>(null);
  const [range, setRange] = useState<[number, number]>([0, 60]);
  const windowed = items.length > WINDOW_FROM;
  useEffect(() => {
    if (!windowed) return;
    const el = ref.current;
    let parent = el?.parentElement ?? null;
    while (parent && !/(auto|scroll)/.test(getComputedStyle(parent).overflowY)) parent = parent.parentElement;
    if (!el || !parent) return;
    const scroller = parent;
    const update = () => {
      const top = scroller.getBoundingClientRect().top - el.getBoundingClientRect().top;
      // Edges snap to whole steps of OVERSCAN rows, so a scroll redraws every few frames rather
      // than on each one; the overscan keeps the rows in view drawn between steps.
      const snapDown = (n: number) => Math.floor(n / OVERSCAN) * OVERSCAN;
      const first = Math.max(0, snapDown(Math.floor(top / ROW_HEIGHT)) - OVERSCAN);
      const last = Math.min(
        items.length,
        snapDown(Math.ceil((top + scroller.clientHeight) / ROW_HEIGHT)) + 2 * OVERSCAN,
      );
      setRange((r) => (r[0] === first && r[1] === last ? r : [first, Math.max(first, last)]));
    };
    update();
    scroller.addEventListener('scroll', update, { passive: true });
    const ro = new ResizeObserver(update);
    ro.observe(scroller);
    return () => {
      scroller.removeEventListener('scroll', update);
      ro.disconnect();
    };
  }, [windowed, items.length]);
  if (!windowed) return <div role="list" aria-label={label}>{items.map(render)}</div>;
  const [first, last] = range;
  return (
    <div ref={ref} role="list" aria-label={label} style={{ height: items.length * ROW_HEIGHT, position: 'relative' }}>
      <div style={{ position: 'absolute', top: first * ROW_HEIGHT, left: 0, right: 0 }}>
        {items.slice(first, last).map(render)}
      </div>
    </div>
  );
}
