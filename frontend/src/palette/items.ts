// The palette's items: one per project, wiki page, meeting note, deadline and task, each with
// the text it is matched against (a kind word and the item's words) and what choosing it does.
import type { Deadline, MeetingNote, Project, Task, WikiPage } from '../api/generated';
import { dayOf } from '../components/dates';
import type { NavActions } from '../nav/types';
import { prepareText, rankItems, type Searchable } from './fuzzy';

export type PaletteGroup = 'Projects' | 'Wiki Pages' | 'Meetings' | 'Deadlines' | 'Tasks' | 'Content';

// Content (full-text hits) comes last: its entries are found by the back end, not by the title
// match of the groups above.
export const GROUP_ORDER: readonly PaletteGroup[] = [
  'Projects',
  'Wiki Pages',
  'Meetings',
  'Deadlines',
  'Tasks',
  'Content',
];

// A stretch of text with the matched parts as ranges of JavaScript string positions.
export interface MarkedText {
  text: string;
  matches: readonly { start: number; length: number }[];
}

export interface PaletteItem extends Searchable {
  key: string;
  group: PaletteGroup;
  title: string;
  detail: string;
  // The text around a full-text match, shown under the title.
  snippet?: MarkedText;
  choose: (nav: NavActions) => void;
}

// Only the fields the palette reads, so both wire and normalised records fit.
export interface PaletteSources {
  projects: readonly Pick<Project, 'id' | 'name'>[];
  wikiPages: readonly Pick<WikiPage, 'id' | 'projectId' | 'title'>[];
  meetings: readonly Pick<MeetingNote, 'id' | 'projectId' | 'title' | 'date'>[];
  deadlines: readonly Pick<Deadline, 'id' | 'projectId' | 'name' | 'date'>[];
  tasks: readonly Pick<Task, 'id' | 'title'>[];
}

type Names = ReadonlyMap<string, string>;

export function projectNames(projects: PaletteSources['projects']): Names {
  return new Map(projects.map((p) => [p.id, p.name]));
}

const joined = (parts: string[]) => parts.filter((w) => w !== '');

function item(it: Omit<PaletteItem, 'haystack'>, words: string[]): PaletteItem {
  return { ...it, haystack: prepareText(joined(words).join(' ')) };
}

export function projectItems(projects: PaletteSources['projects']): PaletteItem[] {
  return projects.map((p) =>
    item(
      { key: `p:${p.id}`, group: 'Projects', title: p.name, detail: '', choose: (nav) => nav.selectProject(p.id) },
      ['project', p.name],
    ),
  );
}

export function wikiItems(pages: PaletteSources['wikiPages'], names: Names): PaletteItem[] {
  return pages.map((w) => {
    const pn = names.get(w.projectId) ?? '';
    const choose = (nav: NavActions) => {
      nav.selectProject(w.projectId);
      nav.selectSection('wiki');
      nav.selectPage(w.id);
    };
    return item({ key: `w:${w.id}`, group: 'Wiki Pages', title: w.title, detail: pn, choose }, ['wiki', w.title, pn]);
  });
}

export function meetingItems(meetings: PaletteSources['meetings'], names: Names): PaletteItem[] {
  return meetings.map((m) => {
    const pn = names.get(m.projectId) ?? '';
    const date = dayOf(m.date);
    const detail = joined([date, pn]).join(' · ');
    const choose = (nav: NavActions) => {
      nav.selectProject(m.projectId);
      nav.selectSection('meetings');
      nav.selectPage(m.id);
    };
    return item({ key: `m:${m.id}`, group: 'Meetings', title: m.title, detail, choose }, ['meeting', m.title, date, pn]);
  });
}

export function deadlineItems(deadlines: PaletteSources['deadlines'], names: Names): PaletteItem[] {
  return deadlines.map((d) => {
    const pn = names.get(d.projectId) ?? '';
    const detail = joined([dayOf(d.date), pn]).join(' · ');
    const choose = (nav: NavActions) => {
      nav.selectProject(d.projectId);
      nav.selectSection('deadlines');
    };
    return item({ key: `d:${d.id}`, group: 'Deadlines', title: d.name, detail, choose }, ['deadline', d.name, pn]);
  });
}

export function taskItems(tasks: PaletteSources['tasks']): PaletteItem[] {
  return tasks.map((t) => {
    const choose = (nav: NavActions) => {
      nav.selectSection('tasks');
      nav.openTask(t.id);
    };
    return item({ key: `t:${t.id}`, group: 'Tasks', title: t.title, detail: '', choose }, ['task', t.title]);
  });
}

export function buildItems(src: PaletteSources): PaletteItem[] {
  const names = projectNames(src.projects);
  return [
    ...projectItems(src.projects),
    ...wikiItems(src.wikiPages, names),
    ...meetingItems(src.meetings, names),
    ...deadlineItems(src.deadlines, names),
    ...taskItems(src.tasks),
  ];
}

// How many items a group shows at most: the best ones of a long list, so that typing stays quick
// and the list stays readable.
export const GROUP_LIMIT = 50;

// The items to show for a query, in group order, each group best first and cut to the limit.
export function filterItems(items: readonly PaletteItem[], query: string): PaletteItem[] {
  const ranked = rankItems(items, query);
  const byGroup = new Map<PaletteGroup, PaletteItem[]>(GROUP_ORDER.map((g) => [g, []]));
  for (const it of ranked) {
    const list = byGroup.get(it.group);
    if (list && list.length < GROUP_LIMIT) list.push(it);
  }
  return GROUP_ORDER.flatMap((g) => byGroup.get(g) ?? []);
}
