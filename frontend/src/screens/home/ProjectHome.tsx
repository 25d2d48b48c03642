// The project's home: image, name and headline deadline; below them either the section cards
// (while the project has no blocks) or the project's description as a block tree.
import { useQuery } from '@tanstack/react-query';
import { ImagePlus, PenLine, Trash2 } from 'lucide-react';
import { useMemo, useState } from 'react';

import { useApi } from '../../api/ApiProvider';
import type { Normal } from '../../api/client';
import type { Project } from '../../api/generated';
import { BlockTree } from '../../blocks/BlockTree';
import { useBlockChanges, useBlockTree } from '../../blocks/useBlocks';
import { queryKeys } from '../../cache/keys';
import { badgeColour, badgeLetter } from '../../components/projectBadge';
import { useNavigation } from '../../nav/NavigationProvider';
import type { ProjectSection } from '../../nav/types';
import { useHeaderActions } from '../../shell/headerContext';
import { focusRing } from '../../ui/Button';
import { ConfirmDialog } from '../../ui/ConfirmDialog';
import { EditableTitle } from '../../ui/EditableTitle';
import { useProjectChanges } from '../projects/projectData';
import { countText } from './counts';
import { DeadlineChooser } from './DeadlineChooser';
import { errorText } from '../../ui/errorText';
import { useProjects } from '../../shell/queries';


const SECTION_CARDS: { id: Exclude<ProjectSection, 'home'>; label: string; colour: string }[] = [
  { id: 'wiki', label: 'Wiki', colour: 'border-indigo-500/40 hover:border-indigo-400 text-indigo-300' },
  { id: 'meetings', label: 'Meetings', colour: 'border-sky-500/40 hover:border-sky-400 text-sky-300' },
  { id: 'topics', label: 'Topics', colour: 'border-teal-500/40 hover:border-teal-400 text-teal-300' },
  { id: 'actors', label: 'Actors', colour: 'border-violet-500/40 hover:border-violet-400 text-violet-300' },
  { id: 'deadlines', label: 'Deadlines', colour: 'border-rose-500/40 hover:border-rose-400 text-rose-300' },
];

function useSectionCounts(projectId: string): Partial<Record<string, string>> {
  const api = useApi();
  const wiki = useQuery({ queryKey: queryKeys.wiki(projectId), queryFn: () => api.WikiAPI.ListByProject(projectId) });
  const meetings = useQuery({
    queryKey: queryKeys.meetings(projectId),
    queryFn: () => api.MeetingAPI.ListByProject(projectId),
  });
  const actors = useQuery({ queryKey: queryKeys.actors(projectId), queryFn: () => api.ActorAPI.ListByProject(projectId) });
  return {
    wiki: wiki.data && countText(wiki.data.length, 'page'),
    meetings: meetings.data && countText(meetings.data.length, 'meeting'),
    actors: actors.data && countText(actors.data.length, 'actor'),
  };
}

function ProjectImage({ project, large }: { project: Normal<Project>; large: boolean }) {
  const { pickImage, clearImage } = useProjectChanges();
  const [confirming, setConfirming] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const size = large ? 'h-40 w-40 text-6xl' : 'h-20 w-20 text-3xl';
  const run = (p: Promise<unknown>) => {
    setError(null);
    p.catch((e: unknown) => setError(errorText(e)));
  };
  return (
    <div className="flex shrink-0 flex-col items-center gap-1.5">
      <button
        title="Set project image"
        aria-label="Set project image"
        onClick={() => run(pickImage(project.id))}
        className={`group relative overflow-hidden rounded-2xl ${size} ${focusRing}`}
      >
        {project.imageDataUrl ? (
          <img src={project.imageDataUrl} alt="" className="h-full w-full object-cover" />
        ) : (
          <span
            aria-hidden
            className={`flex h-full w-full items-center justify-center font-semibold text-white ${badgeColour(project.id)}`}
          >
            {badgeLetter(project.name)}
          </span>
        )}
        <span className="absolute inset-0 flex items-center justify-center bg-black/50 opacity-0 transition-opacity group-hover:opacity-100 group-focus-visible:opacity-100">
          <ImagePlus size={large ? 28 : 20} aria-hidden className="text-white" />
        </span>
      </button>
      {project.imageDataUrl && (
        <button
          onClick={() => setConfirming(true)}
          className={`flex items-center gap-1 rounded px-1.5 py-0.5 text-xs text-neutral-500 hover:text-red-400 ${focusRing}`}
        >
          <Trash2 size={12} aria-hidden />
          Remove image
        </button>
      )}
      {error && (
        <p role="alert" className="max-w-48 text-xs text-red-400">
          {error}
        </p>
      )}
      {confirming && (
        <ConfirmDialog
          title="Remove the project image?"
          confirmLabel="Remove image"
          onConfirm={() => {
            setConfirming(false);
            run(clearImage(project.id));
          }}
          onCancel={() => setConfirming(false)}
        />
      )}
    </div>
  );
}

function ProjectName({ project, large }: { project: Normal<Project>; large: boolean }) {
  const { rename } = useProjectChanges();
  return (
    <EditableTitle
      value={project.name}
      label="Project name"
      save={(name) => rename(project.id, name)}
      textClass={large ? 'text-3xl' : 'text-2xl'}
      fieldClass="max-w-lg"
    />
  );
}

function HomeBody({ project }: { project: Normal<Project> }) {
  const nav = useNavigation();
  const counts = useSectionCounts(project.id);
  const tree = useBlockTree(project.id, 'project');
  const { addBlock } = useBlockChanges(project.id, 'project');
  const { setDeadline } = useProjectChanges();
  const [error, setError] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);
  const hasBlocks = (tree.data?.length ?? 0) > 0;
  const showCards = tree.isSuccess && !hasBlocks;

  const actions = useMemo(
    () =>
      showCards
        ? [
            {
              id: 'edit-description',
              icon: <PenLine size={14} aria-hidden />,
              label: 'Edit description',
              disabled: creating,
              onClick: () => {
                setError(null);
                setCreating(true);
                addBlock()
                  .catch((e: unknown) => setError(errorText(e)))
                  .finally(() => setCreating(false));
              },
            },
          ]
        : [],
    // addBlock is a new function on every draw, but every one of them acts on this project's tree.
    [showCards, creating, project.id],
  );
  useHeaderActions(actions);

  const deadline = (
    <DeadlineChooser
      projectId={project.id}
      deadlineId={project.deadlineId}
      onChoose={(id) => setDeadline(project.id, id)}
    />
  );

  return (
    <div className="mx-auto flex max-w-4xl flex-col gap-8 p-8">
      <div className={`flex gap-6 ${hasBlocks ? 'items-start' : 'items-center'}`}>
        <ProjectImage project={project} large={hasBlocks} />
        <div className="flex min-w-0 flex-1 flex-col gap-4">
          <ProjectName project={project} large={hasBlocks} />
          {deadline}
        </div>
      </div>
      {error && (
        <p role="alert" className="text-sm text-red-400">
          {error}
        </p>
      )}
      {tree.isError && (
        <p role="alert" className="text-sm text-red-400">
          {errorText(tree.error)}
        </p>
      )}
      {showCards && (
        <nav aria-label="Project sections">
          <ul className="grid grid-cols-[repeat(auto-fill,minmax(9.5rem,1fr))] gap-3">
            {SECTION_CARDS.map((s) => (
              <li key={s.id}>
                <button
                  onClick={() => nav.selectSection(s.id)}
                  className={`flex h-24 w-full flex-col justify-between rounded-xl border bg-neutral-900 p-4 text-left transition-colors ${s.colour} ${focusRing}`}
                >
                  <span className="text-sm font-semibold">{s.label}</span>
                  <span className="text-xs text-neutral-400">{counts[s.id] ?? ''}</span>
                </button>
              </li>
            ))}
          </ul>
        </nav>
      )}
      {hasBlocks && (
        <div className="border-t border-neutral-800 pt-6">
          <BlockTree
            contextId={project.id}
            contextType="project"
            surroundings={{ projectIds: [project.id] }}
            label="Project description"
          />
        </div>
      )}
    </div>
  );
}

export default function ProjectHome() {
  const nav = useNavigation();
  const projects = useProjects();
  const project = projects.data?.find((p) => p.id === nav.selectedProjectId);
  if (!project) {
    return projects.isError ? (
      <p role="alert" className="p-8 text-sm text-red-400">
        {errorText(projects.error)}
      </p>
    ) : null;
  }
  return <HomeBody project={project} />;
}
