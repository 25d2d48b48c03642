// The main layout: top bar, header, the section's view, dock. The projects screen and the
// command palette cover it while open.
import { Suspense, lazy, useEffect } from 'react';

import { useNavigation } from '../nav/NavigationProvider';
import { isGlobalSection } from '../nav/types';
import { Dock } from './Dock';
import { Header } from './Header';
import { useProjects } from './queries';
import { shownSection } from './sections';
import { useShell } from './shellContext';
import { TopBar } from './TopBar';
import { useShellKeys } from './useShellKeys';
import { ViewBoundary } from './ViewBoundary';
import { ProjectsScreen, sectionViews } from './views';

const loadPalette = () => import('../palette/CommandPalette');
const CommandPalette = lazy(loadPalette);

export function MainLayout() {
  const nav = useNavigation();
  const shell = useShell();
  const projects = useProjects();
  const { selectedProjectId, closeProject } = nav;
  useShellKeys();

  // A project deleted elsewhere is closed once the list has loaded.
  useEffect(() => {
    if (projects.data && selectedProjectId && !projects.data.some((p) => p.id === selectedProjectId)) {
      closeProject();
    }
  }, [projects.data, selectedProjectId, closeProject]);

  // The palette stays out of the first screen's bundle but is fetched once the frame is up, so
  // the first Ctrl+K opens it at once.
  useEffect(() => {
    const timer = setTimeout(() => void loadPalette(), 1000);
    return () => clearTimeout(timer);
  }, []);

  const shown = shownSection(nav.selectedSection, selectedProjectId);
  const View = sectionViews[shown];
  // A project's section starts afresh for another project; a global screen keeps its state
  // (a half-filled settings form) when the project changes or closes.
  const viewKey = isGlobalSection(shown) ? shown : `${shown}:${selectedProjectId ?? ''}`;
  return (
    <div className="flex h-screen flex-col bg-[#0a0a0a] text-neutral-200">
      <TopBar />
      <Header section={shown} />
      <main className="min-h-0 flex-1 overflow-auto">
        <ViewBoundary key={viewKey}>
          <Suspense fallback={null}>
            <View />
          </Suspense>
        </ViewBoundary>
      </main>
      <Dock shown={shown} />
      {shell.projectsOpen && (
        <Suspense fallback={null}>
          <ProjectsScreen />
        </Suspense>
      )}
      {shell.paletteOpen && (
        <Suspense fallback={null}>
          <CommandPalette onClose={() => shell.setPaletteOpen(false)} />
        </Suspense>
      )}
    </div>
  );
}
