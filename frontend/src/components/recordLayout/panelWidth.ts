// The list column's width beside an open record: read from and written to local storage per
// screen, and kept between a minimum and what leaves the record its room.

export interface PanelWidthRule {
  // Local storage key of this screen's width.
  key: string;
  defaultWidth: number;
  minWidth: number;
  // Pixels the record beside the list keeps at least.
  reserve: number;
}

export const MEETING_PANEL: PanelWidthRule = { key: 'lh-meeting-panel-width', defaultWidth: 260, minWidth: 200, reserve: 340 };
export const TOPIC_PANEL: PanelWidthRule = { key: 'lh-topic-panel-width', defaultWidth: 260, minWidth: 200, reserve: 340 };
export const ACTOR_PANEL: PanelWidthRule = { key: 'lh-actor-panel-width', defaultWidth: 240, minWidth: 200, reserve: 340 };

// The width within limits for a screen this wide. A screen too narrow for both keeps the minimum:
// the list stays usable and the record scrolls.
export function clampWidth(width: number, rule: PanelWidthRule, containerWidth: number): number {
  const max = Math.max(rule.minWidth, containerWidth - rule.reserve);
  if (!Number.isFinite(width)) return rule.defaultWidth;
  return Math.round(Math.min(max, Math.max(rule.minWidth, width)));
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
