import { useQuery } from '@tanstack/react-query';
import { Bell, Blocks, FolderOpen, TriangleAlert } from 'lucide-react';
import type { ReactNode } from 'react';

import { useApi } from '../../api/ApiProvider';
import type { Normal } from '../../api/client';
import type { Project } from '../../api/generated';
import { queryKeys } from '../../cache/keys';
import { badgeColour, badgeLetter } from '../../components/projectBadge';

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function Stat(props: { icon: ReactNode; label: string; value: ReactNode; testId: string }) {
  return (
    <div className="flex items-center gap-3 rounded-lg border border-neutral-800 bg-neutral-900 px-4 py-3">
      <span className="text-neutral-400">{props.icon}</span>
      <span className="text-sm text-neutral-400">{props.label}</span>
      <span className="ml-auto text-lg font-semibold text-neutral-100" data-testid={props.testId}>
        {props.value}
      </span>
    </div>
  );
}

function ProjectRow({ project }: { project: Normal<Project> }) {
  return (
    <li className="flex items-center gap-3 rounded-md px-3 py-2 hover:bg-neutral-900">
      <span
        aria-hidden
        className={`flex h-7 w-7 items-center justify-center rounded-full text-sm font-semibold text-white ${badgeColour(project.id)}`}
      >
        {badgeLetter(project.name)}
      </span>
      <span className="truncate text-neutral-200">{project.name}</span>
    </li>
  );
}

// The first screen: whether the data needs migrating, the projects, and a few counts that show
// the back end is reachable.
export function StartPage() {
  const api = useApi();
  const migration = useQuery({
    queryKey: queryKeys.migrationNeeded,
    queryFn: () => api.MigrationAPI.NeedsMigration(),
  });
  const projects = useQuery({
    queryKey: queryKeys.projects,
    queryFn: () => api.ProjectAPI.List(),
    staleTime: Infinity,
  });
  const definitions = useQuery({
    queryKey: queryKeys.nodeDefinitions,
    queryFn: () => api.NodeAPI.GetDefinitions(),
    staleTime: Infinity,
  });
  const pending = useQuery({
    queryKey: queryKeys.remindersPending,
    queryFn: () => api.ReminderAPI.ListPending(),
  });

  const count = (q: { data?: unknown[]; isError: boolean }) =>
    q.isError ? '—' : q.data ? String(q.data.length) : '…';

  return (
    <main className="min-h-screen bg-[#0a0a0a] text-neutral-200">
      <div className="mx-auto flex max-w-3xl flex-col gap-6 px-6 py-10">
        <header className="flex items-center gap-3">
          <h1 className="text-2xl font-semibold tracking-tight text-neutral-100">Larkhaven</h1>
        </header>

        {/* A failed check counts as "nothing to migrate": the page stays usable. */}
        {migration.data === true && (
          <div
            role="status"
            className="flex items-center gap-3 rounded-lg border border-amber-700/60 bg-amber-950/40 px-4 py-3 text-amber-200"
          >
            <TriangleAlert size={18} />
            <span>Your data needs to be migrated to the latest version.</span>
          </div>
        )}

        <section className="grid grid-cols-1 gap-3 sm:grid-cols-2">
          <Stat
            icon={<Blocks size={18} />}
            label="Node definitions"
            value={count(definitions)}
            testId="node-definition-count"
          />
          <Stat
            icon={<Bell size={18} />}
            label="Pending reminders"
            value={count(pending)}
            testId="pending-reminder-count"
          />
        </section>

        <section className="rounded-lg border border-neutral-800 bg-neutral-950">
          <h2 className="flex items-center gap-2 border-b border-neutral-800 px-4 py-3 text-sm font-medium text-neutral-300">
            <FolderOpen size={16} /> Projects
          </h2>
          <div className="p-2">
            {projects.isPending && <p className="px-3 py-2 text-neutral-500">Loading…</p>}
            {projects.isError && (
              <p className="px-3 py-2 text-red-400">{errorText(projects.error)}</p>
            )}
            {projects.data && projects.data.length === 0 && (
              <p className="px-3 py-2 text-neutral-500">No projects yet</p>
            )}
            {projects.data && projects.data.length > 0 && (
              <ul data-testid="project-list">
                {projects.data.map((p) => (
                  <ProjectRow key={p.id} project={p} />
                ))}
              </ul>
            )}
          </div>
        </section>
      </div>
    </main>
  );
}
