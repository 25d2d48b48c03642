// What an actor card shows: full name, initials, colour and attribute lines.
import type { JsonObject } from '../../api/generated';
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

export interface AttributeRow {
  key: string;
  value: string;
}

function valueText(v: unknown): string {
  if (v === null || v === undefined) return '';
  return typeof v === 'string' ? v : typeof v === 'object' ? JSON.stringify(v) : String(v);
}

export function attributeRows(attributes: JsonObject | null | undefined): AttributeRow[] {
  return Object.entries(attributes ?? {}).map(([key, value]) => ({ key, value: valueText(value) }));
}

// The stored form of the rows: rows without a key are left out, values kept as text.
export function attributeObject(rows: AttributeRow[]): JsonObject {
  const out: JsonObject = {};
  for (const r of rows) {
    const key = r.key.trim();
    if (key !== '') out[key] = r.value;
  }
  return out;
}
