// The command table of the "/" menu, which of its entries a content group offers, and how the
// menu reads its keys. Pure, so the rules are tested without an editor.

export type CommandId =
  | 'meeting'
  | 'page'
  | 'topic'
  | 'actor'
  | 'task'
  | 'deadline'
  | 'reminder'
  | 'file'
  | 'panel'
  | 'code'
  | 'project';

export interface SlashCommand {
  id: CommandId;
  name: string;
  description: string;
}

export const COMMANDS: readonly SlashCommand[] = [
  { id: 'meeting', name: 'Meeting', description: 'Link a meeting note' },
  { id: 'page', name: 'Page', description: 'Link a wiki page' },
  { id: 'topic', name: 'Topic', description: 'Link a discussion topic' },
  { id: 'actor', name: 'Actor', description: 'Mention a person' },
  { id: 'task', name: 'Task', description: 'Mention a task' },
  { id: 'deadline', name: 'Deadline', description: 'Mention a deadline' },
  { id: 'reminder', name: 'Reminder', description: 'Set a reminder' },
  { id: 'file', name: 'File', description: 'Attach a file or image' },
  { id: 'panel', name: 'Panel', description: 'Warning / error callout' },
  { id: 'code', name: 'Code', description: 'Insert a code block' },
  { id: 'project', name: 'Project', description: 'Scope this menu to a project' },
];

export interface MenuSituation {
  // Null outside an editor surroundings provider.
  contextType: string | null;
  projectIds: readonly string[];
  // The project picked with "Project" (task content with several projects).
  chosenProjectId: string | null;
  // A block tree is around the editor (it can take a callout variant).
  hasActions: boolean;
  // The document holds nothing but the typed command.
  documentEmpty: boolean;
}

// The project the record commands work in: the only one, or the one picked; null while the
// task's several projects leave it open (or there is none).
export function scopeProject(s: MenuSituation): string | null {
  if (s.chosenProjectId && s.projectIds.includes(s.chosenProjectId)) return s.chosenProjectId;
  return s.projectIds.length === 1 ? (s.projectIds[0] ?? null) : null;
}

// Commands that need no project to work in.
const WITHOUT_PROJECT: ReadonlySet<CommandId> = new Set(['task', 'panel', 'code', 'project']);

export function offeredCommands(s: MenuSituation): SlashCommand[] {
  const severalProjects = s.contextType === 'task' && s.projectIds.length > 1;
  const scoped = scopeProject(s) !== null;
  return COMMANDS.filter((c) => {
    if (c.id === 'project') return severalProjects;
    if (c.id === 'panel' && !(s.hasActions && s.documentEmpty)) return false;
    if (!scoped) {
      // A task's own tasks can be searched across its projects; nothing else without one.
      if (c.id === 'task') return s.projectIds.length > 0;
      return WITHOUT_PROJECT.has(c.id);
    }
    return true;
  });
}

// The typed text after "/" filters by name, case-insensitively, keeping the table's order.
export function filterCommands(commands: readonly SlashCommand[], query: string): SlashCommand[] {
  const q = query.trim().toLowerCase();
  if (!q) return [...commands];
  return commands.filter((c) => c.name.toLowerCase().includes(q));
}

export type MenuKeyAction =
  | { type: 'move'; highlight: number }
  | { type: 'run'; index: number }
  | { type: 'close' }
  // Taken so the editor does nothing with it (no new line, no new block), but nothing to run.
  | { type: 'swallow' };

export interface KeyPress {
  key: string;
  shiftKey?: boolean;
  ctrlKey?: boolean;
  metaKey?: boolean;
  altKey?: boolean;
}

// What an open menu does with a key; null leaves the key to the editor (typing goes on and
// filters the menu).
export function menuKeyAction(press: KeyPress, count: number, highlight: number): MenuKeyAction | null {
  switch (press.key) {
    case 'ArrowDown':
      return { type: 'move', highlight: count === 0 ? 0 : (highlight + 1) % count };
    case 'ArrowUp':
      return { type: 'move', highlight: count === 0 ? 0 : (highlight - 1 + count) % count };
    case 'Enter':
      // Shift/Ctrl/Cmd+Enter would add a block; while the menu is open Enter belongs to it.
      if (press.shiftKey || press.ctrlKey || press.metaKey || press.altKey) return { type: 'swallow' };
      return count > 0 ? { type: 'run', index: Math.min(highlight, count - 1) } : { type: 'swallow' };
    case 'Escape':
      return { type: 'close' };
    default:
      return null;
  }
}
