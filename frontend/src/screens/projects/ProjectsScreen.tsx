// The projects screen: a full-window grid of project cards over the layout. Choosing a card
// selects the project and closes the screen; each card can be renamed or deleted, and the last
// card creates a project.
import { Pencil, Plus, Trash2, X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';

import type { Normal } from '../../api/client';
import type { Project as WireProject } from '../../api/generated';

type Project = Normal<WireProject>;
import { badgeColour, badgeLetter } from '../../components/projectBadge';
import { useNavigation } from '../../nav/NavigationProvider';
import { useShell } from '../../shell/shellContext';
import { IconButton, focusRing } from '../../ui/Button';
import { ConfirmDialog } from '../../ui/ConfirmDialog';
import { InlineEdit, useFocusAfterEdit } from '../../ui/InlineEdit';
import { useProjectChanges } from './projectData';
import { errorText } from '../../ui/errorText';
import { useProjects } from '../../shell/queries';


const CARD = 'group relative flex h-44 flex-col rounded-xl border border-neutral-800 bg-neutral-900';

function ProjectCard({
  project,
  onChoose,
  onRename,
  onDelete,
}: {
  project: Project;
  onChoose: () => void;
  onRename: (name: string) => void;
  onDelete: () => void;
}) {
  const [editing, setEditing] = useState(false);
  const chooseRef = useRef<HTMLButtonElement>(null);
  useFocusAfterEdit(editing, chooseRef);
  return (
    <li className={`${CARD} transition-colors hover:border-neutral-700`} data-testid="project-card">
      {editing ? (
        <div className="flex flex-1 flex-col items-center justify-center gap-3 p-4">
          <span
            aria-hidden
            className={`flex h-16 w-16 items-center justify-center rounded-full text-2xl font-semibold text-white ${badgeColour(project.id)}`}
          >
            {badgeLetter(project.name)}
          </span>
          <InlineEdit
            aria-label="Project name"
            value={project.name}
            className="w-full text-center text-sm"
            onSave={(name) => {
              setEditing(false);
              if (name.trim() && name.trim() !== project.name) onRename(name);
            }}
            onCancel={() => setEditing(false)}
          />
        </div>
      ) : (
        <button
          ref={chooseRef}
          onClick={onChoose}
          className={`flex flex-1 flex-col items-center justify-center gap-3 rounded-xl p-4 ${focusRing}`}
        >
          <span
            aria-hidden
            className={`flex h-16 w-16 items-center justify-center rounded-full text-2xl font-semibold text-white ${badgeColour(project.id)}`}
          >
            {badgeLetter(project.name)}
          </span>
          <span data-testid="project-name" className="max-w-full truncate text-sm font-medium text-neutral-100">
            {project.name}
          </span>
        </button>
      )}
      {!editing && (
        <div className="absolute right-2 top-2 flex gap-1 opacity-0 transition-opacity group-hover:opacity-100 group-focus-within:opacity-100">
          <IconButton label="Rename" size="sm" onClick={() => setEditing(true)}>
            <Pencil size={14} />
          </IconButton>
          <IconButton
            label="Delete project"
            size="sm" className="hover:text-red-400"
            onClick={onDelete}
          >
            <Trash2 size={14} />
          </IconButton>
        </div>
      )}
    </li>
  );
}

function NewProjectCard({ onCreate }: { onCreate: (name: string) => void }) {
  const [open, setOpen] = useState(false);
  const buttonRef = useRef<HTMLButtonElement>(null);
  useFocusAfterEdit(open, buttonRef);
  return (
    <li className={`${CARD} border-dashed`}>
      {open ? (
        <div className="flex flex-1 flex-col items-center justify-center gap-3 p-4">
          <span className="text-sm text-neutral-400">New project</span>
          <InlineEdit
            aria-label="Name"
            placeholder="Name"
            value=""
            className="w-full text-sm"
            onSave={(name) => {
              setOpen(false);
              if (name.trim()) onCreate(name.trim());
            }}
            onCancel={() => setOpen(false)}
          />
        </div>
      ) : (
        <button
          ref={buttonRef}
          onClick={() => setOpen(true)}
          className={`flex flex-1 flex-col items-center justify-center gap-3 rounded-xl p-4 text-neutral-400 hover:text-neutral-100 ${focusRing}`}
        >
          <span className="flex h-16 w-16 items-center justify-center rounded-full border border-dashed border-neutral-700">
            <Plus size={24} aria-hidden />
          </span>
          <span className="text-sm font-medium">New project</span>
        </button>
      )}
    </li>
  );
}

export default function ProjectsScreen() {
  const nav = useNavigation();
  const shell = useShell();
  const projects = useProjects();
  const changes = useProjectChanges();
  const [deleting, setDeleting] = useState<Project | null>(null);
  const [error, setError] = useState<string | null>(null);
  const closeRef = useRef<HTMLButtonElement>(null);
  const screenRef = useRef<HTMLDivElement>(null);
  const { closeProjects } = shell;

  // Escape closes the screen unless a field or the dialog took it first; Tab stays inside the
  // screen, which covers the whole window.
  useEffect(() => {
    closeRef.current?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape' && !e.defaultPrevented) closeProjects();
      if (e.key === 'Tab' && screenRef.current && !document.querySelector('[role="alertdialog"]')) {
        const focusable = [...screenRef.current.querySelectorAll<HTMLElement>('button, input')];
        const first = focusable[0];
        const last = focusable[focusable.length - 1];
        const active = document.activeElement;
        if (e.shiftKey ? active === first : active === last) {
          e.preventDefault();
          (e.shiftKey ? last : first)?.focus();
        } else if (!screenRef.current.contains(active)) {
          e.preventDefault();
          first?.focus();
        }
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [closeProjects]);

  const choose = (id: string) => {
    nav.selectProject(id);
    closeProjects();
  };

  const report = (p: Promise<unknown>) => {
    setError(null);
    p.catch((e: unknown) => setError(errorText(e)));
  };

  return (
    <div
      ref={screenRef}
      role="dialog"
      aria-modal="true"
      aria-labelledby="projects-title"
      className="fixed inset-0 z-40 flex flex-col bg-neutral-950 text-neutral-200"
    >
      <header className="flex h-14 shrink-0 items-center border-b border-neutral-800 px-6">
        <h1 id="projects-title" className="text-lg font-semibold text-neutral-100">
          Projects
        </h1>
        <IconButton ref={closeRef} label="Close" className="ml-auto" onClick={closeProjects}>
          <X size={18} />
        </IconButton>
      </header>
      <div className="min-h-0 flex-1 overflow-auto p-6">
        {error && (
          <p role="alert" className="mb-4 rounded-md border border-red-900 bg-red-950/50 px-3 py-2 text-sm text-red-300">
            {error}
          </p>
        )}
        {projects.isError && (
          <p role="alert" className="mb-4 text-sm text-red-400">
            {errorText(projects.error)}
          </p>
        )}
        <ul className="grid grid-cols-[repeat(auto-fill,minmax(11rem,1fr))] gap-4">
          {(projects.data ?? []).map((p) => (
            <ProjectCard
              key={p.id}
              project={p}
              onChoose={() => choose(p.id)}
              onRename={(name) => report(changes.rename(p.id, name))}
              onDelete={() => setDeleting(p)}
            />
          ))}
          <NewProjectCard
            onCreate={(name) => {
              setError(null);
              changes
                .create(name)
                .then((project) => choose(project.id))
                .catch((e: unknown) => setError(errorText(e)));
            }}
          />
        </ul>
      </div>
      {deleting && (
        <ConfirmDialog
          title={`Delete “${deleting.name}”?`}
          message="This cannot be undone."
          confirmLabel="Delete"
          cancelLabel="Cancel"
          onConfirm={() => {
            const id = deleting.id;
            setDeleting(null);
            report(changes.remove(id));
          }}
          onCancel={() => setDeleting(null)}
        />
      )}
    </div>
  );
}
