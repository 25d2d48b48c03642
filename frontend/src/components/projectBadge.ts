// A project's badge: the first non-blank character of its name in upper case on a colour picked
// from its id, so a project keeps its colour across renames.
const BADGE_COLOURS = [
  'bg-rose-600',
  'bg-orange-600',
  'bg-amber-600',
  'bg-emerald-600',
  'bg-teal-600',
  'bg-sky-600',
  'bg-indigo-600',
  'bg-violet-600',
  'bg-pink-600',
] as const;

// The id's hash that picks a colour; other badges (actors) use it over their own palettes.
export function idHash(id: string): number {
  let h = 0;
  for (let i = 0; i < id.length; i++) {
    // Unsigned 32-bit arithmetic; Math.imul keeps the product exact before wrapping.
    h = (Math.imul(h, 31) + id.charCodeAt(i)) >>> 0;
  }
  return h;
}

export function badgeColourIndex(id: string): number {
  return idHash(id) % BADGE_COLOURS.length;
}

export function badgeLetter(name: string): string {
  const first = [...name.trim()][0];
  return first ? first.toUpperCase() : '?';
}

export function badgeColour(id: string): string {
  return BADGE_COLOURS[badgeColourIndex(id)] ?? BADGE_COLOURS[0];
}
