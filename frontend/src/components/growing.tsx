// Long lists whose rows have no fixed height (overview cards, the activity feed) draw their first
// rows and then more as the end comes into view: every row stays reachable by scrolling, and a
// list of ten thousand rows costs what forty cost until the user scrolls.
import { useCallback, useEffect, useRef, useState } from 'react';

const STEP = 40;

// How many of `total` rows to draw, whether rows are left, and the ref of an element to place after
// the last drawn one while rows are left. Give that element `key={count}`: an observer reports
// only changes, so an end that stays in view after a step must be a new element to be seen again.
export function useGrowing(
  total: number,
  step = STEP,
): { count: number; more: boolean; endRef: (el: Element | null) => void } {
  const supported = typeof IntersectionObserver !== 'undefined';
  const [count, setCount] = useState(step);
  const observer = useRef<IntersectionObserver | null>(null);
  const endRef = useCallback(
    (el: Element | null) => {
      observer.current?.disconnect();
      observer.current = null;
      if (!el || !supported) return;
      // The implicit root clips by every scrolling ancestor, so one observer serves a card's own
      // scroll box and the page's.
      observer.current = new IntersectionObserver(
        (entries) => {
          if (entries.some((e) => e.isIntersecting)) setCount((c) => c + step);
        },
        { rootMargin: '400px' },
      );
      observer.current.observe(el);
    },
    [supported, step],
  );
  useEffect(() => () => observer.current?.disconnect(), []);
  // Without an observer (old engines, the test DOM) everything is drawn.
  const shown = supported ? Math.min(count, total) : total;
  return { count: shown, more: shown < total, endRef };
}
