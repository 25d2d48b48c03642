// The palette's items: one per project, wiki page, meeting note, deadline and task, each with
// the text it is matched against (a kind word and the item's words) and what choosing it does.
import type { Deadline, MeetingNote, Project, Task, WikiPage } from '../api/generated';
import type { NavActions } from '../nav/types';
import { prepareText, rankItems, type Searchable } from './fuzzy';

export type PaletteGroup = 'Projects' | 'Wiki Pages' | 'Meetings' | 'Deadlines' | 'Tasks';

export const GROUP_ORDER: readonly PaletteGroup[] = [
  'Projects',
  'Wiki Pages',
  'Meetings',
  'Deadlines',
  'Tasks',
];

export interface PaletteItem extends Searchable {
  key: string;
  group: PaletteGroup;
  title: string;
  detail: string;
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

export function buildItems(src: PaletteSources): PaletteItem[] {
  const names = new Map(src.projects.map((p) => [p.id, p.name]));
  const projectName = (id: string) => names.get(id) ?? '';
  const item = (
    group: PaletteGroup,
    key: string,
    words: string[],
    title: string,
    detail: string,
    choose: PaletteItem['choose'],
  ): PaletteItem => ({
    key,
    group,
    title,
    detail,
    choose,
    haystack: prepareText(words.filter((w) => w !== '').join(' ')),
  });

  const out: PaletteItem[] = [];
  for (const p of src.projects) {
    out.push(item('Projects', `p:${p.id}`, ['project', p.name], p.name, '', (nav) => nav.selectProject(p.id)));
  }
  for (const w of src.wikiPages) {
    const pn = projectName(w.projectId);
    out.push(
      item('Wiki Pages', `w:${w.id}`, ['wiki', w.title, pn], w.title, pn, (nav) => {
        nav.selectProject(w.projectId);
        nav.selectSection('wiki');
        nav.selectPage(w.id);
      }),
    );
  }
  for (const m of src.meetings) {
    const pn = projectName(m.projectId);
    out.push(
      item('Meetings', `m:${m.id}`, ['meeting', m.title, m.date, pn], m.title, [m.date, pn].filter(Boolean).join(' · '), (nav) => {
        nav.selectProject(m.projectId);
        nav.selectSection('meetings');
        nav.selectPage(m.id);
      }),
    );
  }
  for (const d of src.deadlines) {
    const pn = projectName(d.projectId);
    out.push(
      item('Deadlines', `d:${d.id}`, ['deadline', d.name, pn], d.name, [d.date, pn].filter(Boolean).join(' · '), (nav) => {
        nav.selectProject(d.projectId);
        nav.selectSection('deadlines');
      }),
    );
  }
  for (const t of src.tasks) {
    out.push(
      item('Tasks', `t:${t.id}`, ['task', t.title], t.title, '', (nav) => {
        nav.selectSection('tasks');
        nav.openTask(t.id);
      }),
    );
  }
  return out;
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
