// The main layout: top bar, header, the section's view, dock. The projects screen covers it all
// while open.
import { useQuery } from '@tanstack/react-query';
import { ArrowLeft, ArrowRight, LayoutGrid, X } from 'lucide-react';
import { Suspense, useEffect } from 'react';

import { useApi } from '../api/ApiProvider';
import { queryKeys } from '../cache/keys';
import { badgeColour, badgeLetter } from '../components/projectBadge';
import { useNavigation } from '../nav/NavigationProvider';
import { isGlobalSection, type SectionId } from '../nav/types';
import { IconButton, focusRing } from '../ui/Button';
import { useHeader } from './headerContext';
import { useShell } from './shellContext';
import { ProjectsScreen, sectionViews } from './views';

export const SECTION_LABELS: Record<SectionId, string> = {
  overview: 'Overview',
  tasks: 'Tasks',
  reminders: 'Reminders',
  settings: 'Settings',
  home: 'Home',
  wiki: 'Wiki',
  meetings: 'Meetings',
  topics: 'Topics',
  actors: 'Actors',
  deadlines: 'Deadlines',
};

export function useProjects() {
  const api = useApi();
  return useQuery({
    queryKey: queryKeys.projects,
    queryFn: () => api.ProjectAPI.List(),
    staleTime: Infinity,
  });
}

function TopBar() {
  const nav = useNavigation();
  const shell = useShell();
  const projects = useProjects();
  return (
    <nav aria-label="Projects" className="flex h-11 items-center gap-1 border-b border-neutral-800 px-2">
      <IconButton label="Back" disabled={nav.history.length === 0} onClick={nav.goBack}>
        <ArrowLeft size={16} />
      </IconButton>
      <IconButton label="Forward" disabled={nav.future.length === 0} onClick={nav.goForward}>
        <ArrowRight size={16} />
      </IconButton>
      <IconButton label="Projects" title="All projects" onClick={shell.openProjects}>
        <LayoutGrid size={16} />
      </IconButton>
      <div role="tablist" className="flex min-w-0 flex-1 gap-1 overflow-x-auto">
        {(projects.data ?? []).map((p) => {
          const active = p.id === nav.selectedProjectId;
          return (
            <button
              key={p.id}
              role="tab"
              aria-selected={active}
              onClick={() => nav.selectProject(p.id)}
              className={`flex shrink-0 items-center gap-2 rounded-md px-2 py-1 text-sm ${active ? 'bg-neutral-800 text-neutral-100' : 'text-neutral-400 hover:bg-neutral-900'} ${focusRing}`}
            >
              <span
                aria-hidden
                className={`flex h-5 w-5 items-center justify-center rounded-full text-xs font-semibold text-white ${badgeColour(p.id)}`}
              >
                {badgeLetter(p.name)}
              </span>
              {p.name}
            </button>
          );
        })}
      </div>
      {nav.selectedProjectId && (
        <IconButton
          label={`Close ${projects.data?.find((p) => p.id === nav.selectedProjectId)?.name ?? ''}`}
          onClick={nav.closeProject}
        >
          <X size={16} />
        </IconButton>
      )}
    </nav>
  );
}

function Header({ section }: { section: SectionId }) {
  const header = useHeader();
  return (
    <header className="flex h-12 items-center gap-3 border-b border-neutral-800 px-4">
      <h1 className="text-sm font-semibold text-neutral-100">{SECTION_LABELS[section]}</h1>
      <div className="ml-auto flex items-center gap-2">
        {header.actions.map((a) => (
          <button
            key={a.id}
            title={a.title ?? a.label}
            onClick={a.onClick}
            disabled={a.disabled}
            aria-pressed={a.active}
            className={`flex items-center gap-1 rounded-md px-2 py-1 text-sm ${a.primary ? 'bg-indigo-600 text-white hover:bg-indigo-500' : 'text-neutral-300 hover:bg-neutral-800'} ${focusRing}`}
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
            className={`w-56 rounded-md border border-neutral-700 bg-neutral-950 px-2 py-1 text-sm ${focusRing}`}
          />
        )}
      </div>
    </header>
  );
}

function Dock({ shown }: { shown: SectionId }) {
  const nav = useNavigation();
  const shell = useShell();
  const entries: SectionId[] = nav.selectedProjectId
    ? ['overview', 'tasks', 'reminders', 'home', 'wiki', 'meetings', 'topics', 'actors', 'deadlines', 'settings']
    : ['overview', 'tasks', 'reminders', 'settings'];
  return (
    <nav aria-label="Sections" className="flex h-12 items-center justify-center gap-1 border-t border-neutral-800">
      {!nav.selectedProjectId && (
        <button onClick={shell.openProjects} className={`rounded-md px-3 py-1 text-sm text-neutral-300 hover:bg-neutral-800 ${focusRing}`}>
          Projects
        </button>
      )}
      {entries.map((id) => (
        <button
          key={id}
          aria-current={id === shown ? 'page' : undefined}
          onClick={() => nav.selectSection(id)}
          className={`rounded-md px-3 py-1 text-sm ${id === shown ? 'bg-neutral-800 text-neutral-100' : 'text-neutral-400 hover:bg-neutral-900'} ${focusRing}`}
        >
          {SECTION_LABELS[id]}
        </button>
      ))}
    </nav>
  );
}

// Which view the body shows: the global screens always, the overview without a project.
export function shownSection(section: SectionId, projectId: string | null): SectionId {
  if (isGlobalSection(section)) return section;
  return projectId ? section : 'overview';
}

export function MainLayout() {
  const nav = useNavigation();
  const shell = useShell();
  const projects = useProjects();
  const { selectedProjectId, closeProject } = nav;

  // A project deleted elsewhere is closed once the list has loaded.
  useEffect(() => {
    if (projects.data && selectedProjectId && !projects.data.some((p) => p.id === selectedProjectId)) {
      closeProject();
    }
  }, [projects.data, selectedProjectId, closeProject]);

  const shown = shownSection(nav.selectedSection, selectedProjectId);
  const View = sectionViews[shown];
  return (
    <div className="flex h-screen flex-col bg-[#0a0a0a] text-neutral-200">
      <TopBar />
      <Header section={shown} />
      <main className="min-h-0 flex-1 overflow-auto">
        <Suspense fallback={null}>
          <View key={`${shown}:${selectedProjectId ?? ''}`} />
        </Suspense>
      </main>
      <Dock shown={shown} />
      {shell.projectsOpen && (
        <Suspense fallback={null}>
          <ProjectsScreen />
        </Suspense>
      )}
    </div>
  );
}
