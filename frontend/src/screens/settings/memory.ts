// What the settings screen keeps for as long as the page lives, beyond one drawing of it: the
// open tab, and results that must outlive a redraw (closing the project after a purge draws the
// whole section anew).
let openTab: string | null = null;
const notes = new Map<string, string>();

export const settingsMemory = {
  get tab(): string | null {
    return openTab;
  },
  set tab(id: string | null) {
    openTab = id;
  },
  // Leaves a result for the next drawing of the form under `key`.
  leave(key: string, text: string): void {
    notes.set(key, text);
  },
  // Takes the result left under `key`, once.
  take(key: string): string | null {
    const text = notes.get(key) ?? null;
    notes.delete(key);
    return text;
  },
};
