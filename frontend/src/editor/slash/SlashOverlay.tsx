// What the "/" menu draws beside its editor: the command list at the cursor, the record and
// project searches, the panel variants, and the reminder and deadline forms.
import { QueryClientContext, useQuery } from '@tanstack/react-query';
import type { Editor } from '@tiptap/react';
// The starter set's commands (setCodeBlock) in the editor's command types.
import type {} from '@tiptap/starter-kit';
import {
  Bell,
  CalendarDays,
  Code,
  FileText,
  Flag,
  FolderKanban,
  MessagesSquare,
  Paperclip,
  SquareCheck,
  TriangleAlert,
  User,
  CircleX,
  CircleCheck,
  type LucideIcon,
} from 'lucide-react';
import { useCallback, useContext, useEffect, useId, useRef, useState } from 'react';

import { useApi, useOptionalApi } from '../../api/ApiProvider';
import { useProjects } from '../../shell/queries';
import { errorText } from '../../ui/errorText';
import { useEditorSurroundings, type ContentGroupActions } from '../context';
import { DeadlineForm } from '../forms/DeadlineForm';
import { ModalFrame } from '../forms/FormDialog';
import { ReminderForm } from '../forms/ReminderForm';
import type { CalloutVariant } from '../schema';
import {
  filterCommands,
  menuKeyAction,
  offeredCommands,
  scopeProject,
  type CommandId,
} from './commands';
import { FloatingPanel, type Anchor } from './FloatingPanel';
import { RECORD_KINDS, type RecordKindId } from './records';
import { useSlashChanges, type SlashChanges } from './changes';
import { SearchList } from './SearchList';
import { dismissSlash, slashKey, type SlashBridge, type SlashMatch } from './slashPlugin';

type Mode =
  | { type: 'menu' }
  | { type: 'panel' }
  | { type: 'search'; kind: RecordKindId }
  | { type: 'projects' }
  | { type: 'reminder' }
  | { type: 'deadline' };

interface Entry {
  key: string;
  label: string;
  description?: string;
  icon: LucideIcon;
  run(): void;
}

const ICONS: Record<CommandId, LucideIcon> = {
  meeting: CalendarDays,
  page: FileText,
  topic: MessagesSquare,
  actor: User,
  task: SquareCheck,
  deadline: Flag,
  reminder: Bell,
  file: Paperclip,
  panel: TriangleAlert,
  code: Code,
  project: FolderKanban,
};

const VARIANTS: { variant: CalloutVariant; label: string; icon: LucideIcon }[] = [
  { variant: 'warning', label: 'Warning', icon: TriangleAlert },
  { variant: 'error', label: 'Error', icon: CircleX },
  { variant: 'success', label: 'Success', icon: CircleCheck },
];

const RECORD_COMMANDS: ReadonlySet<string> = new Set(['meeting', 'page', 'topic', 'actor', 'task', 'deadline']);

// Nothing in the document but the typed "/command" (the "Panel" rule).
function onlyCommand(editor: Editor, match: SlashMatch): boolean {
  const doc = editor.state.doc;
  if (doc.childCount !== 1) return false;
  const line = doc.firstChild;
  if (!line || !line.isTextblock) return false;
  let plain = true;
  line.forEach((child) => {
    if (!child.isText) plain = false;
  });
  return plain && line.textContent === `/${match.query}`;
}

function anchorAt(editor: Editor, pos: number): Anchor | null {
  try {
    const c = editor.view.coordsAtPos(pos);
    return { left: c.left, right: c.right, top: c.top, bottom: c.bottom };
  } catch {
    // No layout to ask (a detached or hidden editor): under the editor as a whole.
    const r = editor.view.dom.getBoundingClientRect();
    return { left: r.left, right: r.left, top: r.bottom, bottom: r.bottom };
  }
}

interface OverlayProps {
  editor: Editor | null;
  bridge: SlashBridge;
  actions: ContentGroupActions | undefined;
}

// Without the data layer above it (an editor drawn on its own) the menu offers only what needs no
// records: "Panel" and "Code".
export function SlashOverlay(props: OverlayProps) {
  const api = useOptionalApi();
  const client = useContext(QueryClientContext);
  return api && client ? <ConnectedOverlay {...props} /> : <SlashMenu {...props} changes={null} />;
}

function ConnectedOverlay(props: OverlayProps) {
  const changes = useSlashChanges(useEditorSurroundings());
  return <SlashMenu {...props} changes={changes} />;
}

function SlashMenu({ editor, bridge, actions, changes }: OverlayProps & { changes: SlashChanges | null }) {
  const surroundings = useEditorSurroundings();
  const listId = useId();
  const [match, setMatch] = useState<SlashMatch | null>(null);
  const [focused, setFocused] = useState(false);
  // Mode and highlight are read by the key handler, which may run several times before React
  // draws again (fast typing): both are kept in refs as well.
  const [mode, setModeState] = useState<Mode>({ type: 'menu' });
  const modeRef = useRef<Mode>(mode);
  const setMode = useCallback((next: Mode | ((m: Mode) => Mode)) => {
    const value = typeof next === 'function' ? next(modeRef.current) : next;
    modeRef.current = value;
    setModeState(value);
  }, []);
  // The highlighted row of one list (mode and typed text); another list starts at the top.
  const highlight = useRef({ list: '', index: 0 });
  const [chosenProject, setChosenProject] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [, redraw] = useState(0);
  const anchor = useRef<Anchor | null>(null);

  useEffect(() => {
    if (!editor) return;
    const update = () => {
      setMatch(slashKey.getState(editor.state)?.match ?? null);
      setFocused(editor.isFocused);
    };
    update();
    editor.on('transaction', update);
    editor.on('focus', update);
    editor.on('blur', update);
    return () => {
      editor.off('transaction', update);
      editor.off('focus', update);
      editor.off('blur', update);
    };
  }, [editor]);

  const projectIds = changes ? (surroundings?.projectIds ?? []) : [];
  const situationAt = (m: SlashMatch | null) => ({
    contextType: surroundings?.contextType ?? null,
    projectIds,
    chosenProjectId: chosenProject,
    hasActions: actions !== undefined,
    documentEmpty: editor && m ? onlyCommand(editor, m) : false,
  });
  const projectId = scopeProject(situationAt(match));

  // The typed command is replaced by what the command makes (or by nothing).
  const currentMatch = useCallback(
    () => (editor ? (slashKey.getState(editor.state)?.match ?? null) : null),
    [editor],
  );
  const closeAll = useCallback(() => setMode({ type: 'menu' }), []);
  const insert = useCallback(
    (content: Record<string, unknown>[], at?: SlashMatch | null) => {
      if (!editor) return;
      // A range taken before an await still counts if it still holds the typed command.
      const held =
        at && at.to <= editor.state.doc.content.size && editor.state.doc.textBetween(at.from, at.to) === `/${at.query}`
          ? at
          : null;
      const m = held ?? currentMatch();
      const chain = editor.chain().focus();
      (m ? chain.insertContentAt({ from: m.from, to: m.to }, content) : chain.insertContent(content)).run();
      closeAll();
    },
    [editor, currentMatch, closeAll],
  );
  const insertMention = useCallback(
    (node: string, attrs: Record<string, unknown>, at?: SlashMatch | null) =>
      insert(
        [
          { type: node, attrs },
          { type: 'text', text: ' ' },
        ],
        at,
      ),
    [insert],
  );
  const deleteCommand = useCallback(() => {
    const m = currentMatch();
    if (editor && m) editor.chain().focus().deleteRange({ from: m.from, to: m.to }).run();
  }, [editor, currentMatch]);
  const backToEditor = useCallback(() => {
    setMode({ type: 'menu' });
    editor?.commands.focus();
  }, [editor]);

  const flash = useCallback((text: string) => setNotice(text), []);
  useEffect(() => {
    if (!notice) return;
    const t = window.setTimeout(() => setNotice(null), 4000);
    return () => window.clearTimeout(t);
  }, [notice]);

  const chooseRecord = useCallback(
    (kind: RecordKindId, record: { id: string }) => {
      const k = RECORD_KINDS[kind];
      insertMention(k.node, k.attrs(record));
      if (kind === 'topic' && surroundings?.contextType === 'wiki' && projectId) {
        changes?.linkTopic(record.id, projectId).catch((err) => flash(`Could not link the topic: ${errorText(err)}`));
      }
    },
    [insertMention, surroundings, projectId, changes, flash],
  );

  const pickFile = useCallback(async () => {
    if (!projectId || !changes || !editor) return;
    const m = currentMatch();
    // The menu closes while the file dialog is up; the command text is replaced afterwards.
    if (m) editor.view.dispatch(dismissSlash(editor.state));
    try {
      const file = await changes.pickAndUpload(projectId);
      if (!file) return;
      insertMention(
        'attachmentEmbed',
        {
          attachmentId: file.id,
          projectId: file.projectId || projectId,
          filename: file.filename,
          mimeType: file.mimeType,
        },
        m,
      );
    } catch (err) {
      flash(`Upload failed: ${errorText(err)}`);
    }
  }, [changes, editor, projectId, currentMatch, insertMention, flash]);

  const runCommand = (id: CommandId) => {
    if (!editor) return;
    if (RECORD_COMMANDS.has(id)) {
      setMode({ type: 'search', kind: id as RecordKindId });
      return;
    }
    switch (id) {
      case 'reminder':
        setMode({ type: 'reminder' });
        return;
      case 'file':
        void pickFile();
        return;
      case 'panel':
        setMode({ type: 'panel' });
        return;
      case 'code': {
        const m = currentMatch();
        const chain = editor.chain().focus();
        (m ? chain.deleteRange({ from: m.from, to: m.to }) : chain).setCodeBlock().run();
        return;
      }
      case 'project':
        setMode({ type: 'projects' });
        return;
    }
  };

  const entriesFor = (md: Mode, m: SlashMatch | null): Entry[] =>
    md.type === 'panel'
      ? VARIANTS.map((v) => ({
          key: v.variant,
          label: v.label,
          icon: v.icon,
          run: () => {
            deleteCommand();
            actions?.setBlockVariant(v.variant);
            setMode({ type: 'menu' });
          },
        }))
      : filterCommands(offeredCommands(situationAt(m)), m?.query ?? '').map((c) => ({
          key: c.id,
          label: c.name,
          description: c.description,
          icon: ICONS[c.id],
          run: () => runCommand(c.id),
        }));
  const listName = (md: Mode, m: SlashMatch | null) => `${md.type}/${m?.query ?? ''}`;
  const activeIn = (name: string, count: number) =>
    highlight.current.list === name ? Math.min(highlight.current.index, Math.max(0, count - 1)) : 0;
  const setActive = (index: number) => {
    highlight.current = { list: listName(modeRef.current, currentMatch()), index };
    redraw((n) => n + 1);
  };
  const entries = entriesFor(mode, match);
  const active = activeIn(listName(mode, match), entries.length);
  // No command text, no menu: a closed menu forgets its submenu.
  useEffect(() => {
    if (!match) setMode((m) => (m.type === 'panel' ? { type: 'menu' } : m));
  }, [match]);

  const menuShown = match !== null && focused && (mode.type === 'menu' || mode.type === 'panel');

  // The keys reach the menu through the editor (which keeps the focus while it is open).
  // Read from the editor's state and the refs, not from the last drawing.
  const latest = useRef({ entriesFor, listName, activeIn, setActive });
  latest.current = { entriesFor, listName, activeIn, setActive };
  useEffect(() => {
    bridge.onKey = (event) => {
      const m = editor ? (slashKey.getState(editor.state)?.match ?? null) : null;
      const md = modeRef.current;
      if (!m || (md.type !== 'menu' && md.type !== 'panel')) return false;
      const cur = latest.current;
      const list = cur.entriesFor(md, m);
      const action = menuKeyAction(event, list.length, cur.activeIn(cur.listName(md, m), list.length));
      if (!action) return false;
      event.preventDefault();
      if (action.type === 'move') cur.setActive(action.highlight);
      else if (action.type === 'run') list[action.index]?.run();
      else if (action.type === 'close') {
        if (md.type === 'panel') setMode({ type: 'menu' });
        else if (editor) editor.view.dispatch(dismissSlash(editor.state));
      }
      return true;
    };
    return () => {
      bridge.onKey = null;
    };
  }, [bridge, editor, setMode]);

  // Screen readers follow the highlighted entry while the focus stays in the text.
  const optionId = (i: number) => `${listId}-o${i}`;
  useEffect(() => {
    const dom = editor?.view.dom;
    if (!dom) return;
    if (menuShown) {
      dom.setAttribute('aria-controls', listId);
      dom.setAttribute('aria-expanded', 'true');
      if (entries.length > 0) dom.setAttribute('aria-activedescendant', optionId(active));
      else dom.removeAttribute('aria-activedescendant');
      document.getElementById(optionId(active))?.scrollIntoView?.({ block: 'nearest' });
    } else {
      dom.removeAttribute('aria-controls');
      dom.removeAttribute('aria-expanded');
      dom.removeAttribute('aria-activedescendant');
    }
  });

  // Follow the page when it scrolls under an open menu.
  const anyOpen = match !== null || mode.type !== 'menu' || notice !== null;
  useEffect(() => {
    if (!anyOpen) return;
    const onScroll = () => redraw((n) => n + 1);
    window.addEventListener('scroll', onScroll, true);
    return () => window.removeEventListener('scroll', onScroll, true);
  }, [anyOpen]);

  if (!editor) return null;
  if (match) anchor.current = anchorAt(editor, match.from) ?? anchor.current;
  const at = anchor.current;

  return (
    <>
      {menuShown && at && (
        <FloatingPanel anchor={at}>
          <ul
            id={listId}
            role="listbox"
            aria-label={mode.type === 'panel' ? 'Panel' : 'Commands'}
            className="max-h-80 w-72 overflow-y-auto rounded-lg border border-neutral-700 bg-neutral-900 py-1 shadow-xl shadow-black/40"
          >
            {entries.length === 0 && (
              <li role="presentation" className="px-3 py-2 text-sm text-neutral-500">
                No commands match
              </li>
            )}
            {entries.map((e, i) => {
              const Icon = e.icon;
              return (
                <li
                  key={e.key}
                  id={optionId(i)}
                  role="option"
                  aria-selected={i === active}
                  // The editor keeps the focus (and with it the typed command).
                  onMouseDown={(ev) => ev.preventDefault()}
                  // A move, not an enter: a menu that opens under a resting pointer keeps its
                  // keyboard highlight.
                  onMouseMove={() => i !== active && setActive(i)}
                  onClick={() => e.run()}
                  className={`flex cursor-pointer items-center gap-3 px-3 py-1.5 ${
                    i === active ? 'bg-indigo-600/30' : ''
                  }`}
                >
                  <span
                    className={`flex h-7 w-7 shrink-0 items-center justify-center rounded-md border ${
                      i === active ? 'border-indigo-400/60 text-indigo-200' : 'border-neutral-700 text-neutral-400'
                    }`}
                  >
                    <Icon size={15} aria-hidden />
                  </span>
                  <span className="min-w-0">
                    <span className={`block text-sm ${i === active ? 'text-white' : 'text-neutral-100'}`}>
                      {e.label}
                    </span>
                    {e.description && (
                      <span className="block truncate text-xs text-neutral-400">{e.description}</span>
                    )}
                  </span>
                </li>
              );
            })}
          </ul>
        </FloatingPanel>
      )}
      {mode.type === 'search' && at && (projectId || mode.kind === 'task') && (
        <FloatingPanel anchor={at}>
          <RecordSearch
            kind={mode.kind}
            // A page does not link to itself.
            exclude={surroundings?.contextType === 'wiki' ? surroundings.contextId : undefined}
            projectIds={projectId ? [projectId] : projectIds}
            onPick={(record) => chooseRecord(mode.kind, record)}
            onCreate={() => {
              if (mode.kind === 'deadline') {
                setMode({ type: 'deadline' });
                return;
              }
              const kind = mode.kind;
              changes
                ?.createRecord(kind, projectId ? [projectId] : [...projectIds])
                .then((record) => chooseRecord(kind, record))
                .catch((err) => flash(`Could not create: ${errorText(err)}`));
            }}
            onClose={() => setMode((m) => (m.type === 'search' ? { type: 'menu' } : m))}
            onEscape={backToEditor}
          />
        </FloatingPanel>
      )}
      {mode.type === 'projects' && at && (
        <FloatingPanel anchor={at}>
          <ProjectSearch
            ids={projectIds}
            onPick={(id) => {
              setChosenProject(id);
              // Back to the full menu, now scoped: keep the "/" and drop what was typed after it.
              const m = currentMatch();
              const chain = editor.chain().focus();
              (m && m.to > m.from + 1 ? chain.deleteRange({ from: m.from + 1, to: m.to }) : chain).run();
              setMode({ type: 'menu' });
            }}
            onClose={() => setMode((m) => (m.type === 'projects' ? { type: 'menu' } : m))}
            onEscape={backToEditor}
          />
        </FloatingPanel>
      )}
      {mode.type === 'reminder' && (
        <ModalFrame label="Set reminder" onClose={backToEditor}>
          <ReminderForm
            projectId={projectId ?? ''}
            nodeId={actions?.groupId ?? ''}
            contextId={surroundings?.contextId ?? ''}
            contextType={surroundings?.contextType ?? ''}
            onCreated={(r) =>
              insertMention('reminderMention', {
                id: r.id,
                message: r.message || 'Reminder',
                triggerAt: r.triggerAt,
                dismissed: false,
              })
            }
            onClose={backToEditor}
          />
        </ModalFrame>
      )}
      {mode.type === 'deadline' && projectId && (
        <ModalFrame label="New deadline" onClose={backToEditor}>
          <DeadlineForm
            projectId={projectId}
            onCreated={(d) => chooseRecord('deadline', d)}
            onClose={backToEditor}
          />
        </ModalFrame>
      )}
      {notice && at && (
        <FloatingPanel anchor={at}>
          <p
            role="status"
            className="max-w-xs rounded-md border border-red-800 bg-red-950 px-3 py-2 text-sm text-red-200 shadow-xl"
          >
            {notice}
          </p>
        </FloatingPanel>
      )}
    </>
  );
}

function RecordSearch({
  kind,
  projectIds,
  onPick,
  onCreate,
  onClose,
  onEscape,
  exclude,
}: {
  kind: RecordKindId;
  projectIds: string[];
  exclude?: string;
  onPick(record: { id: string }): void;
  onCreate(): void;
  onClose(): void;
  onEscape(): void;
}) {
  const api = useApi();
  const k = RECORD_KINDS[kind];
  // The task list holds every project's tasks; the others are read per project.
  const pid = projectIds[0] ?? '';
  const list = useQuery({ queryKey: k.listKey(pid), queryFn: () => k.list(api, pid) });
  const records = (list.data ?? []).filter((r) => r.id !== exclude && k.inProject(r, projectIds));
  return (
    <SearchList
      placeholder={k.placeholder}
      rows={records.map(k.row)}
      loading={list.isPending}
      createLabel={k.createLabel}
      onPick={(id) => {
        const record = records.find((r) => r.id === id);
        if (record) onPick(record);
      }}
      onCreate={onCreate}
      onClose={onClose}
      onEscape={onEscape}
    />
  );
}

function ProjectSearch({
  ids,
  onPick,
  onClose,
  onEscape,
}: {
  ids: readonly string[];
  onPick(id: string): void;
  onClose(): void;
  onEscape(): void;
}) {
  const projects = useProjects();
  const rows = (projects.data ?? []).filter((p) => ids.includes(p.id)).map((p) => ({ id: p.id, label: p.name }));
  return (
    <SearchList
      placeholder="Search projects…"
      rows={rows}
      loading={projects.isPending}
      onPick={onPick}
      onClose={onClose}
      onEscape={onEscape}
    />
  );
}
