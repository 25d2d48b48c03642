// Mention chips: the record's current title while it exists (so they follow renames), the stored
// title faded once it is gone, and a click that opens the record or says it no longer exists.
import { NodeViewWrapper, type NodeViewProps } from '@tiptap/react';
import { useState, type MouseEvent } from 'react';

import type { MentionName } from '../schema';
import { CHIP_BASE, CHIP_NEUTRAL, selectedLook, useEnterActs } from './chipFrame';
import { dayMonth, daysLeft, daysLeftLabel, shortDateTime, urgencyOf, type Urgency } from './chipText';
import { KIND_OF, useMentionRecord, type Lookup, type MentionKind, type RecordOf } from './mentionRecords';
import { useOpenRecord } from './openRecord';
import { usePointerNote } from './PointerNote';
import { ReferencesPanel } from './ReferencesPanel';

const GONE: Record<MentionKind, string> = {
  meeting: 'This meeting no longer exists',
  wiki: 'This page no longer exists',
  actor: 'This actor no longer exists',
  topic: 'This topic no longer exists',
  task: 'This task no longer exists',
  deadline: 'This deadline no longer exists',
  reminder: 'This reminder no longer exists',
};

const EMOJI: Record<Exclude<MentionKind, 'task'>, string> = {
  meeting: '📅',
  wiki: '📄',
  actor: '👤',
  topic: '💬',
  deadline: '📅',
  reminder: '🔔',
};

type Attrs = Record<string, unknown>;

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function idOf(attrs: Attrs): string | null {
  return typeof attrs.id === 'string' && attrs.id !== '' ? attrs.id : null;
}

function fullName(name: string, lastName: string): string {
  return [name, lastName].filter((w) => w !== '').join(' ');
}

// The chip's words from the stored attributes, or from the record when it is known.
function describe(kind: MentionKind, attrs: Attrs, lookup: Lookup<MentionKind>): { label: string; done: boolean } {
  const rec = lookup.state === 'found' ? lookup.record : null;
  switch (kind) {
    case 'actor': {
      const a = rec as RecordOf['actor'] | null;
      return { label: a ? fullName(a.name, a.lastName) : fullName(text(attrs.name), text(attrs.lastName)), done: false };
    }
    case 'topic':
      return { label: (rec as RecordOf['topic'] | null)?.name ?? text(attrs.name), done: false };
    case 'task': {
      const t = rec as RecordOf['task'] | null;
      return { label: (t ? t.title : text(attrs.title)) || 'Untitled task', done: Boolean(t?.doneAt) };
    }
    case 'reminder': {
      const r = rec as RecordOf['reminder'] | null;
      const message = r ? r.message : text(attrs.message);
      const at = shortDateTime(r ? r.triggerAt : text(attrs.triggerAt));
      return { label: at ? `${message} · ${at}` : message, done: r ? r.dismissed : attrs.dismissed === true };
    }
    default: {
      const titled = rec as RecordOf['meeting'] | RecordOf['wiki'] | null;
      return { label: titled ? titled.title : text(attrs.title), done: false };
    }
  }
}

export function MentionChipView(props: NodeViewProps) {
  const name = props.node.type.name as MentionName;
  if (name === 'deadlineMention') return <DeadlineChip {...props} />;
  return <RecordChip {...props} kind={KIND_OF[name] ?? 'meeting'} />;
}

function RecordChip(props: NodeViewProps & { kind: MentionKind }) {
  const { kind, node, selected } = props;
  const attrs = node.attrs as Attrs;
  const id = idOf(attrs);
  const lookup = useMentionRecord(kind, id);
  const opener = useOpenRecord();
  const [note, showNote] = usePointerNote();
  const gone = lookup.state === 'missing';
  // A deleted record keeps the words it was stored with.
  const { label, done } = describe(kind, attrs, gone ? { state: 'unknown' } : lookup);

  const act = (at: { x: number; y: number }) => {
    if (gone) {
      showNote(GONE[kind], at.x, at.y);
      return;
    }
    if (!id) return;
    const projectId = lookup.state === 'found' && 'projectId' in lookup.record ? lookup.record.projectId : '';
    if (kind === 'task') opener.openTask(id);
    else if (kind === 'reminder') opener.openReminders();
    else if (kind !== 'deadline') opener.openPage(kind, id, typeof projectId === 'string' ? projectId : '');
  };
  const wrapper = useEnterActs(props, act);
  const onClick = (e: MouseEvent) => act({ x: e.clientX, y: e.clientY });

  const icon = kind === 'task' ? (done ? '☑' : '☐') : EMOJI[kind];
  const look = gone
    ? 'border-neutral-800 bg-neutral-900 text-neutral-500 opacity-60'
    : done
      ? 'border-neutral-700 bg-neutral-800/70 text-neutral-400 hover:bg-neutral-700'
      : CHIP_NEUTRAL;
  return (
    <NodeViewWrapper
      as="span"
      ref={wrapper}
      className={`${CHIP_BASE} ${look}`}
      {...selectedLook(selected)}
      title={gone ? `${label} (deleted)` : label}
      data-mention={kind}
      data-state={lookup.state}
      onClick={onClick}
    >
      <span aria-hidden>{icon}</span>
      <span className={`truncate ${done || gone ? 'line-through decoration-neutral-500' : ''}`}>{label}</span>
      {note}
    </NodeViewWrapper>
  );
}

const URGENCY_LOOK: Record<Urgency, string> = {
  overdue: 'border-red-800 bg-red-950/70 text-red-200 hover:bg-red-900/70',
  soon: 'border-amber-700 bg-amber-950/70 text-amber-200 hover:bg-amber-900/70',
  upcoming: 'border-sky-800 bg-sky-950/70 text-sky-200 hover:bg-sky-900/70',
  later: CHIP_NEUTRAL,
};

function DeadlineChip(props: NodeViewProps) {
  const { node, selected } = props;
  const attrs = node.attrs as Attrs;
  const id = idOf(attrs);
  const lookup = useMentionRecord('deadline', id);
  const [note, showNote] = usePointerNote();
  const [panelAt, setPanelAt] = useState<{ x: number; y: number } | null>(null);
  const gone = lookup.state === 'missing';
  const rec = lookup.state === 'found' ? lookup.record : null;
  const name = rec ? rec.name : text(attrs.name);
  const date = rec ? rec.date : text(attrs.date);
  const days = daysLeft(date);

  const act = (at: { x: number; y: number }) => {
    if (gone) showNote(GONE.deadline, at.x, at.y);
    else if (id) setPanelAt(at);
  };
  const wrapper = useEnterActs(props, act);

  const look = gone
    ? 'border-neutral-800 bg-neutral-900 text-neutral-500 opacity-60'
    : days === null
      ? CHIP_NEUTRAL
      : URGENCY_LOOK[urgencyOf(days)];
  const parts = [name, date ? dayMonth(date) : '', !gone && days !== null ? daysLeftLabel(days) : ''].filter(
    (p) => p !== '',
  );
  const label = parts.join(' · ');
  return (
    <NodeViewWrapper
      as="span"
      ref={wrapper}
      className={`${CHIP_BASE} ${look}`}
      {...selectedLook(selected)}
      title={gone ? `${name} (deleted)` : label}
      data-mention="deadline"
      data-state={lookup.state}
      data-urgency={!gone && days !== null ? urgencyOf(days) : undefined}
      onClick={(e: MouseEvent) => {
        // Clicks inside the panel reach here through the React tree; only the chip's own count.
        if (wrapper.current?.contains(e.target as Node)) act({ x: e.clientX, y: e.clientY });
      }}
    >
      <span aria-hidden>📅</span>
      <span className={`truncate ${gone ? 'line-through decoration-neutral-500' : ''}`}>{label}</span>
      {note}
      {panelAt && id && (
        <ReferencesPanel deadlineId={id} deadlineName={name} anchor={panelAt} onClose={() => setPanelAt(null)} />
      )}
    </NodeViewWrapper>
  );
}
