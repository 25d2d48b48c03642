// The dock at the bottom: the global sections, the project's sections when one is selected, and
// the projects screen when none is.
import { FolderKanban } from 'lucide-react';

import { useNavigation } from '../nav/NavigationProvider';
import type { SectionId } from '../nav/types';
import { focusRing } from '../ui/Button';
import { SECTION_COLOURS, SECTION_ICONS, SECTION_LABELS } from './sections';
import { useShell } from './shellContext';

const BEFORE_PROJECT: SectionId[] = ['overview', 'tasks', 'reminders'];
const PROJECT: SectionId[] = ['home', 'wiki', 'meetings', 'topics', 'actors', 'deadlines'];

const entryClass = `flex flex-col items-center gap-0.5 rounded-md px-3 py-1 text-[11px] transition-colors ${focusRing}`;

function Separator() {
  return <span aria-hidden className="mx-1 h-6 w-px bg-neutral-800" />;
}

export function Dock({ shown }: { shown: SectionId }) {
  const nav = useNavigation();
  const shell = useShell();
  const hasProject = nav.selectedProjectId !== null;

  const entry = (id: SectionId) => {
    const Icon = SECTION_ICONS[id];
    const active = id === shown;
    const colour = SECTION_COLOURS[id]?.text ?? (active ? 'text-indigo-300' : '');
    return (
      <button
        key={id}
        type="button"
        aria-current={active ? 'page' : undefined}
        onClick={() => nav.selectSection(id)}
        className={`${entryClass} ${active ? 'bg-neutral-800 text-neutral-50' : 'text-neutral-400 hover:bg-neutral-900 hover:text-neutral-200'}`}
      >
        <Icon size={16} aria-hidden className={colour} />
        {SECTION_LABELS[id]}
      </button>
    );
  };

  return (
    <nav
      aria-label="Sections"
      className="flex h-14 shrink-0 items-center justify-center gap-1 border-t border-neutral-800 bg-neutral-950 px-2"
    >
      {!hasProject && (
        <button
          type="button"
          onClick={shell.openProjects}
          className={`${entryClass} text-neutral-400 hover:bg-neutral-900 hover:text-neutral-200`}
        >
          <FolderKanban size={16} aria-hidden />
          Projects
        </button>
      )}
      {BEFORE_PROJECT.map(entry)}
      {hasProject && (
        <>
          <Separator />
          {PROJECT.map(entry)}
        </>
      )}
      <Separator />
      {entry('settings')}
    </nav>
  );
}
