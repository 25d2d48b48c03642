// What an actor card shows: full name, initials and colour.
import { idHash } from '../../components/projectBadge';

const ACTOR_COLOURS = ['bg-violet-600', 'bg-sky-600', 'bg-emerald-600', 'bg-amber-600', 'bg-rose-600', 'bg-cyan-600'] as const;

export function fullName(name: string, lastName: string): string {
  return [name.trim(), lastName.trim()].filter(Boolean).join(' ');
}

// The first letters of the first two words of the full name, upper case; "?" for no name.
export function initials(name: string, lastName: string): string {
  const words = `${name} ${lastName}`.trim().split(/\s+/).filter(Boolean);
  const letters = words.slice(0, 2).map((w) => [...w][0]?.toLocaleUpperCase() ?? '');
  return letters.join('') || '?';
}

export function actorColour(id: string): string {
  return ACTOR_COLOURS[idHash(id) % ACTOR_COLOURS.length] ?? ACTOR_COLOURS[0];
}
