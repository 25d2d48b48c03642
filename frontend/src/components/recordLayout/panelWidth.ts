// The width of a resizable panel (the list column beside an open record, a topic's thread panel):
// read from and written to local storage per panel, and kept between a minimum and what leaves
// the rest of the window its room.

export interface PanelWidthRule {
  // Local storage key of this screen's width.
  key: string;
  defaultWidth: number;
  minWidth: number;
  // A fixed upper bound, beside the room the rest keeps.
  maxWidth?: number;
  // Pixels the record beside the list (or the page beside a side panel) keeps at least.
  reserve: number;
}

export const MEETING_PANEL: PanelWidthRule = { key: 'lh-meeting-panel-width', defaultWidth: 260, minWidth: 200, reserve: 340 };
export const TOPIC_PANEL: PanelWidthRule = { key: 'lh-topic-panel-width', defaultWidth: 260, minWidth: 200, reserve: 340 };
export const ACTOR_PANEL: PanelWidthRule = { key: 'lh-actor-panel-width', defaultWidth: 240, minWidth: 200, reserve: 340 };
// The thread panel lies over the right of the window; a strip of the page stays beside it to
// click, which closes it.
export const THREAD_PANEL: PanelWidthRule = {
  key: 'lh-thread-panel-width',
  defaultWidth: 420,
  minWidth: 320,
  maxWidth: 720,
  reserve: 80,
};

// The width within limits for a screen this wide. A screen too narrow for both keeps the minimum:
// the list stays usable and the record scrolls.
export function clampWidth(width: number, rule: PanelWidthRule, containerWidth: number): number {
  const max = maxWidthOf(rule, containerWidth);
  if (!Number.isFinite(width)) return rule.defaultWidth;
  return Math.round(Math.min(max, Math.max(rule.minWidth, width)));
}

// The widest the panel may be in a container (or window) this wide; never below the minimum.
export function maxWidthOf(rule: PanelWidthRule, containerWidth: number): number {
  return Math.max(rule.minWidth, Math.min(rule.maxWidth ?? Number.MAX_SAFE_INTEGER, containerWidth - rule.reserve));
}

// The saved width, or the default when nothing usable is stored (missing, not a number, storage
// refused).
export function loadWidth(rule: PanelWidthRule, storage: Storage | undefined = globalThis.localStorage): number {
  try {
    const raw = storage?.getItem(rule.key);
    if (raw == null || raw.trim() === '') return rule.defaultWidth;
    const n = Number(raw);
    return Number.isFinite(n) && n > 0 ? n : rule.defaultWidth;
  } catch {
    return rule.defaultWidth;
  }
}

export function saveWidth(rule: PanelWidthRule, width: number, storage: Storage | undefined = globalThis.localStorage): void {
  try {
    storage?.setItem(rule.key, String(Math.round(width)));
  } catch {
    // A full or refused storage only loses the remembered width.
  }
}

// Case-insensitive "contains", the header search's rule on every screen.
export function matchesSearch(query: string, ...texts: (string | null | undefined)[]): boolean {
  const q = query.trim().toLocaleLowerCase();
  if (q === '') return true;
  return texts.some((t) => (t ?? '').toLocaleLowerCase().includes(q));
}
