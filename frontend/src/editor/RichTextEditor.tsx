// The rich-text editor of a content group (and of any other stored rich-text document). It owns
// its document while the user edits: a reloaded tree does not replace text that is not saved yet.
import { getSchema, type JSONContent } from '@tiptap/core';
import { Node as PMNode } from '@tiptap/pm/model';
import { EditorContent, useEditor } from '@tiptap/react';
import { useEffect, useImperativeHandle, useMemo, useRef, type Ref } from 'react';

import type { ContentGroupActions } from './context';
import { fromEditorDoc, toEditorDoc } from './convert';
import { DOCUMENT_EXTENSIONS, editorExtensions } from './extensions';
// From this many top-level blocks on, far-away blocks are not laid out and their chips not drawn.
import { LAZY_FROM_BLOCKS } from './nodes/lazyView';
import type { RttElement } from './schema';
import { slashKey } from './slash/slashPlugin';
import { useSlash } from './slash/useSlash';
import { FormattingToolbar } from './toolbar/FormattingToolbar';
import './editor.css';

export interface RichTextEditorHandle {
  // Saves the current document now (the block tree's "Retry").
  save(): void;
  focus(): void;
  // The editor's own document (a message composer sends it as it is) and emptying it.
  getDocument(): JSONContent | null;
  clear(): void;
  setDocument(doc: JSONContent): void;
}

export interface RichTextEditorProps {
  // The stored document's top-level elements (content.nodes); undefined or [] is one empty
  // paragraph.
  nodes: RttElement[] | undefined;
  // Called with the converted document on blur (always), after about 1 s without typing, before
  // the window unloads and when the editor is taken down (those three only when the document
  // changed since the last successful save). The editor counts its document as unsaved until the
  // promise resolves; while unsaved, a new `nodes` value (a reloaded tree) does not replace it.
  onSave(nodes: RttElement[]): Promise<void>;
  actions?: ContentGroupActions;
  autoFocus?: boolean;
  editable?: boolean;
  placeholder?: string;
  handleRef?: Ref<RichTextEditorHandle>;
  className?: string;
  // Pause without typing before the document is saved (milliseconds).
  idleSaveMs?: number;
  // Keys the "/" menu does not take; true when handled (the composer's Enter).
  onKeyDown?: (event: KeyboardEvent) => boolean;
}

const IDLE_SAVE_MS = 1000;

// The document model alone, to read a stored document before the editor does: the editor would
// replace a document it cannot read (an unknown mark, say) with an empty one, and the next save
// would store that. Looser nesting faults are left to the editor, which shows them as they are.
let documentSchema: ReturnType<typeof getSchema> | undefined;
function checkedEditorDoc(nodes: RttElement[] | undefined): JSONContent {
  const doc = toEditorDoc(nodes);
  documentSchema ??= getSchema(DOCUMENT_EXTENSIONS);
  try {
    PMNode.fromJSON(documentSchema, doc);
  } catch (error) {
    throw new Error(
      `Stored document does not fit the editor: ${error instanceof Error ? error.message : String(error)}`,
    );
  }
  return doc;
}

export function RichTextEditor({
  nodes,
  onSave,
  actions,
  autoFocus = false,
  editable = true,
  placeholder,
  handleRef,
  className,
  idleSaveMs = IDLE_SAVE_MS,
  onKeyDown,
}: RichTextEditorProps) {
  // Thrown during render on purpose: an unknown element reaches the nearest error boundary
  // instead of being dropped by a save.
  const doc = useMemo(() => checkedEditorDoc(nodes), [nodes]);
  const long = (doc.content?.length ?? 0) >= LAZY_FROM_BLOCKS;

  const onSaveRef = useRef(onSave);
  onSaveRef.current = onSave;
  const actionsRef = useRef(actions);
  actionsRef.current = actions;
  const onKeyDownRef = useRef(onKeyDown);
  onKeyDownRef.current = onKeyDown;

  // Save bookkeeping: every document change bumps `version`; `savedVersion` is the version the
  // last successful save carried; `inFlight` counts saves not answered yet; `synced` is the
  // stored document the editor last matched (its JSON worked out only when needed: it is costly
  // for long documents).
  const track = useRef({
    version: 0,
    savedVersion: 0,
    inFlight: 0,
    synced: { nodes: nodes ?? [], json: null as string | null },
  });
  const idleTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const slash = useSlash(actions);
  // Taken once: the editor is built once per mounted component.
  const [extensions] = useStateOnce(() => [
    ...editorExtensions({ placeholder, getActions: () => actionsRef.current }),
    ...slash.extensions,
  ]);

  const editor = useEditor({
    extensions,
    content: doc,
    editable,
    autofocus: autoFocus ? 'end' : false,
    onUpdate: () => {
      track.current.version += 1;
      clearTimeout(idleTimer.current);
      idleTimer.current = setTimeout(() => saveRef.current(false), idleSaveMs);
    },
    onBlur: () => saveRef.current(true),
    editorProps: {
      handleKeyDown: (view, event) =>
        !slashKey.getState(view.state)?.match && (onKeyDownRef.current?.(event) ?? false),
    },
  });

  const save = (always: boolean) => {
    clearTimeout(idleTimer.current);
    const t = track.current;
    if (!editor || (!always && t.version === t.savedVersion)) return;
    const version = t.version;
    const stored = fromEditorDoc(editor.getJSON());
    t.inFlight += 1;
    let promise: Promise<void>;
    try {
      promise = onSaveRef.current(stored);
    } catch (error) {
      promise = Promise.reject(error);
    }
    promise.then(
      () => {
        t.inFlight -= 1;
        if (version > t.savedVersion) t.savedVersion = version;
        t.synced = { nodes: stored, json: null };
      },
      () => {
        // The document stays unsaved: the next blur, idle pause or "Retry" sends it again.
        t.inFlight -= 1;
      },
    );
  };
  const saveRef = useRef(save);
  saveRef.current = save;

  useImperativeHandle(
    handleRef,
    () => ({
      save: () => saveRef.current(true),
      focus: () => {
        editor?.commands.focus();
      },
      getDocument: () => (editor && !editor.isDestroyed ? editor.getJSON() : null),
      clear: () => {
        editor?.commands.clearContent(true);
      },
      setDocument: (next) => {
        editor?.commands.setContent(next, { emitUpdate: true });
      },
    }),
    [editor],
  );

  useEffect(() => {
    editor?.setEditable(editable, false);
  }, [editor, editable]);

  // A change made elsewhere (another window, a reload after a failed save of another block):
  // adopted only while this editor has nothing of its own to keep.
  useEffect(() => {
    const t = track.current;
    const incoming = nodes ?? [];
    if (!editor || editor.isDestroyed || incoming === t.synced.nodes) return;
    if (editor.isFocused || t.inFlight > 0 || t.version !== t.savedVersion) return;
    t.synced.json ??= stableJSON(t.synced.nodes);
    const json = stableJSON(incoming);
    const changed = json !== t.synced.json;
    t.synced = { nodes: incoming, json };
    if (changed) {
      editor.chain().setMeta('addToHistory', false).setContent(doc, { emitUpdate: false }).run();
    }
  }, [editor, doc, nodes]);

  // Window about to close, and teardown: only a changed document is sent.
  useEffect(() => {
    if (!editor) return;
    const flush = () => saveRef.current(false);
    window.addEventListener('beforeunload', flush);
    window.addEventListener('pagehide', flush);
    return () => {
      window.removeEventListener('beforeunload', flush);
      window.removeEventListener('pagehide', flush);
      flush();
    };
  }, [editor]);

  return (
    <div
      className={['lh-rich-text relative', long && 'lh-long', className].filter(Boolean).join(' ')}
    >
      <FormattingToolbar editor={editor} />
      <EditorContent editor={editor} />
      {slash.overlay(editor)}
    </div>
  );
}

// JSON with object keys in sorted order: the back end sends documents back with sorted keys, and
// that alone must not count as a change made elsewhere.
function stableJSON(value: unknown): string {
  return JSON.stringify(value, (_key, v: unknown) =>
    v !== null && typeof v === 'object' && !Array.isArray(v)
      ? Object.fromEntries(Object.entries(v as Record<string, unknown>).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)))
      : v,
  );
}

function useStateOnce<T>(make: () => T): [T] {
  const ref = useRef<{ value: T } | null>(null);
  ref.current ??= { value: make() };
  return [ref.current.value];
}
