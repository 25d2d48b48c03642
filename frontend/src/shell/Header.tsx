// The header: the global section's icon and title, or the project's breadcrumbs; then the view's
// actions and search box.
import { ChevronRight } from 'lucide-react';
import { Fragment } from 'react';

import { useNavigation } from '../nav/NavigationProvider';
import { isGlobalSection, type SectionId } from '../nav/types';
import { focusRing } from '../ui/Button';
import { useHeader } from './headerContext';
import { useActor, useMeeting, useProjects, useWikiPage } from './queries';
import { SECTION_COLOURS, SECTION_ICONS, SECTION_LABELS } from './sections';

interface Crumb {
  label: string;
  onClick?: () => void;
}

// The title of the open page, meeting note or actor, when the section has one open.
function useOpenRecordTitle(section: SectionId, pageId: string | null): string | null {
  const page = useWikiPage(section === 'wiki' ? pageId : null);
  const meeting = useMeeting(section === 'meetings' ? pageId : null);
  const actor = useActor(section === 'actors' ? pageId : null);
  if (section === 'wiki') return page.data?.title ?? null;
  if (section === 'meetings') return meeting.data?.title ?? null;
  if (section === 'actors' && actor.data) {
    return [actor.data.name, actor.data.lastName].filter((s) => s !== '').join(' ');
  }
  return null;
}

function Breadcrumbs({ section }: { section: SectionId }) {
  const nav = useNavigation();
  const projects = useProjects().data ?? [];
  const project = projects.find((p) => p.id === nav.selectedProjectId);
  const openTitle = useOpenRecordTitle(section, nav.selectedPageId);

  const crumbs: Crumb[] = [
    { label: project?.name ?? '', onClick: () => nav.selectSection('home') },
  ];
  if (section !== 'home') crumbs.push({ label: SECTION_LABELS[section], onClick: nav.deselectPage });
  if (openTitle !== null) crumbs.push({ label: openTitle });

  return (
    <nav aria-label="Breadcrumbs" className="min-w-0">
      <ol className="flex min-w-0 items-center gap-1 text-sm">
        {crumbs.map((c, i) => {
          const last = i === crumbs.length - 1;
          return (
            <Fragment key={i}>
              {i > 0 && <ChevronRight size={14} aria-hidden className="shrink-0 text-neutral-600" />}
              <li className="min-w-0">
                {last ? (
                  <span aria-current="page" className="block truncate font-semibold text-neutral-100">
                    {c.label}
                  </span>
                ) : (
                  <button
                    type="button"
                    onClick={c.onClick}
                    className={`block truncate rounded px-1 text-neutral-400 hover:bg-neutral-800 hover:text-neutral-100 ${focusRing}`}
                  >
                    {c.label}
                  </button>
                )}
              </li>
            </Fragment>
          );
        })}
      </ol>
    </nav>
  );
}

function GlobalTitle({ section }: { section: SectionId }) {
  const Icon = SECTION_ICONS[section];
  return (
    <h1 className="flex items-center gap-2 text-sm font-semibold text-neutral-100">
      <Icon size={16} aria-hidden className="text-indigo-400" />
      {SECTION_LABELS[section]}
    </h1>
  );
}

export function Header({ section }: { section: SectionId }) {
  const header = useHeader();
  const colour = SECTION_COLOURS[section];
  return (
    <header className="relative flex h-12 shrink-0 items-center gap-3 border-b border-neutral-800 bg-neutral-950 px-4">
      {colour && <span aria-hidden className={`absolute inset-x-0 bottom-0 h-px ${colour.bar} opacity-60`} />}
      {isGlobalSection(section) ? <GlobalTitle section={section} /> : <Breadcrumbs section={section} />}
      <div className="ml-auto flex shrink-0 items-center gap-2">
        {header.actions.map((a) => (
          <button
            key={a.id}
            type="button"
            title={a.title ?? a.label}
            onClick={a.onClick}
            disabled={a.disabled}
            aria-pressed={a.primary ? undefined : (a.active ?? undefined)}
            className={`inline-flex items-center gap-1.5 rounded-md px-2.5 py-1 text-sm transition-colors disabled:cursor-not-allowed disabled:opacity-50 ${a.primary ? 'bg-indigo-600 text-white hover:bg-indigo-500' : a.active ? 'bg-neutral-800 text-neutral-50' : 'text-neutral-300 hover:bg-neutral-800 hover:text-neutral-100'} ${focusRing}`}
          >
            {a.icon}
            {a.label}
          </button>
        ))}
        {header.search && (
          <input
            type="search"
            aria-label={header.search.placeholder}
            placeholder={header.search.placeholder}
            value={header.search.text}
            onChange={(e) => header.setSearchText(e.target.value)}
            className={`w-56 rounded-md border border-neutral-700 bg-neutral-900 px-2.5 py-1 text-sm text-neutral-100 placeholder:text-neutral-500 ${focusRing}`}
          />
        )}
      </div>
    </header>
  );
}
