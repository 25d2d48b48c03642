// A panel drawn over the page at a point of the document (the cursor, a selection), kept inside
// the window: below the point when it fits, else above it; never past the left or right edge.
import { useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';

export interface Anchor {
  left: number;
  right: number;
  top: number;
  bottom: number;
}

const GAP = 6;
const MARGIN = 8;

export function placePanel(
  anchor: Anchor,
  size: { width: number; height: number },
  view: { width: number; height: number },
  prefer: 'below' | 'above' | 'above-centre',
): { left: number; top: number } {
  const centre = prefer === 'above-centre';
  let left = centre ? (anchor.left + anchor.right) / 2 - size.width / 2 : anchor.left;
  left = Math.max(MARGIN, Math.min(left, view.width - size.width - MARGIN));
  const below = anchor.bottom + GAP;
  const above = anchor.top - GAP - size.height;
  const fitsBelow = below + size.height <= view.height - MARGIN;
  const fitsAbove = above >= MARGIN;
  let top: number;
  if (prefer === 'below') top = fitsBelow || !fitsAbove ? below : above;
  else top = fitsAbove || !fitsBelow ? above : below;
  top = Math.max(MARGIN, Math.min(top, view.height - size.height - MARGIN));
  return { left, top };
}

export function FloatingPanel({
  anchor,
  prefer = 'below',
  className = '',
  children,
  ...rest
}: {
  anchor: Anchor;
  prefer?: 'below' | 'above' | 'above-centre';
  className?: string;
  children: ReactNode;
} & Omit<React.HTMLAttributes<HTMLDivElement>, 'style' | 'className' | 'children'>) {
  const ref = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState<{ left: number; top: number } | null>(null);
  const { left: aLeft, right: aRight, top: aTop, bottom: aBottom } = anchor;
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const place = () =>
      setPos(
        placePanel(
          { left: aLeft, right: aRight, top: aTop, bottom: aBottom },
          { width: el.offsetWidth, height: el.offsetHeight },
          { width: window.innerWidth, height: window.innerHeight },
          prefer,
        ),
      );
    place();
    window.addEventListener('resize', place);
    return () => window.removeEventListener('resize', place);
  }, [aLeft, aRight, aTop, aBottom, prefer, children]);
  return createPortal(
    <div
      ref={ref}
      className={`fixed z-50 ${className}`}
      // Measured first, shown once placed, so it never flashes at the corner.
      style={{ left: pos?.left ?? 0, top: pos?.top ?? 0, visibility: pos ? 'visible' : 'hidden' }}
      {...rest}
    >
      {children}
    </div>,
    document.body,
  );
}
