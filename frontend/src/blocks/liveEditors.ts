// Content groups start as a static drawing of their document and turn into live editors when
// they come near the view (or are clicked or focused). A live editor costs some 30 ms to build,
// so a long tree turns them on one per task, letting the page paint in between.

const waiting: (() => void)[] = [];
let draining = false;

// The next idle moment (after the page has painted what it has), or the next task where the
// browser cannot tell.
function later(run: () => void): void {
  if (typeof requestIdleCallback === 'function') requestIdleCallback(run, { timeout: 250 });
  else setTimeout(run, 16);
}

function drainOne(): void {
  const next = waiting.shift();
  next?.();
  if (waiting.length) later(drainOne);
  else draining = false;
}

// Runs `mount` in a task of its own, after the ones queued before it. Returns a cancel function.
export function scheduleMount(mount: () => void): () => void {
  let cancelled = false;
  waiting.push(() => {
    if (!cancelled) mount();
  });
  if (!draining) {
    draining = true;
    later(drainOne);
  }
  return () => {
    cancelled = true;
  };
}

// Calls `onNear` once when the element comes within a screen of the view (at once where the
// browser cannot tell).
export function whenNearView(el: Element, onNear: () => void): () => void {
  if (typeof IntersectionObserver === 'undefined') {
    onNear();
    return () => {};
  }
  const observer = new IntersectionObserver(
    (entries) => {
      if (entries.some((e) => e.isIntersecting)) {
        observer.disconnect();
        onNear();
      }
    },
    { rootMargin: '100% 0px' },
  );
  observer.observe(el);
  return () => observer.disconnect();
}

// Puts the caret of a just-built editor where the user clicked on its static drawing.
export function placeCaret(container: HTMLElement, x: number, y: number): void {
  let tries = 0;
  const attempt = () => {
    const editable = container.querySelector<HTMLElement>('[contenteditable="true"]');
    if (!editable) {
      if (++tries < 20) requestAnimationFrame(attempt);
      return;
    }
    editable.focus();
    const range = document.caretRangeFromPoint?.(x, y);
    if (range && editable.contains(range.startContainer)) {
      const selection = window.getSelection();
      selection?.removeAllRanges();
      selection?.addRange(range);
    }
  };
  attempt();
}
