// The orders the page shows lists in. The two stores return lists in different orders (the JSON
// store by id, which is random; SQLite by creation time, date or byte-wise name), so every list a
// user reads is put in one order here, the same on both.
import type { Actor, MeetingNote, Project, Topic } from '../../api/generated';

// Names as a person reads them: case and the width of numbers do not count ("sprint 2" before
// "Sprint 10").
const collator = new Intl.Collator(undefined, { sensitivity: 'accent', numeric: true });

export function compareNames(a: string, b: string): number {
  return collator.compare(a.trim(), b.trim());
}

// Equal names (or dates) still come in one order: by id.
const byId = (a: { id: string }, b: { id: string }) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);

export function sortByName<T extends { id: string }>(list: readonly T[], name: (r: T) => string): T[] {
  return [...list].sort((a, b) => compareNames(name(a), name(b)) || byId(a, b));
}

// Projects (tabs, the projects screen, choosers) by name.
export function projectsByName<T extends Pick<Project, 'id' | 'name'>>(list: readonly T[]): T[] {
  return sortByName(list, (p) => p.name);
}

// Actors by first name, then last name.
export function actorsByName<T extends Pick<Actor, 'id' | 'name' | 'lastName'>>(list: readonly T[]): T[] {
  return [...list].sort((a, b) => compareNames(a.name, b.name) || compareNames(a.lastName, b.lastName) || byId(a, b));
}

// Topics newest first, as a new one is put at the top.
// Times may carry nanoseconds, which Date.parse does not promise to read.
const timeOf = (text: string) => Date.parse(text.replace(/(\.\d{3})\d+/, '$1'));

export function topicsNewestFirst<T extends Pick<Topic, 'id' | 'name' | 'createdAt'>>(list: readonly T[]): T[] {
  return [...list].sort((a, b) => {
    const ta = timeOf(a.createdAt);
    const tb = timeOf(b.createdAt);
    if (ta !== tb && !Number.isNaN(ta) && !Number.isNaN(tb)) return tb - ta;
    return compareNames(a.name, b.name) || byId(a, b);
  });
}

// A topic's threads oldest first, as the conversation grew (new ones are appended).
export function threadsOldestFirst<T extends { id: string; name: string; createdAt: string }>(list: readonly T[]): T[] {
  return [...list].sort((a, b) => {
    const ta = timeOf(a.createdAt);
    const tb = timeOf(b.createdAt);
    if (ta !== tb && !Number.isNaN(ta) && !Number.isNaN(tb)) return ta - tb;
    return compareNames(a.name, b.name) || byId(a, b);
  });
}

// Notes of one day by title.
export function sameDayByTitle<T extends Pick<MeetingNote, 'id' | 'title'>>(a: T, b: T): number {
  return compareNames(a.title, b.title) || byId(a, b);
}
