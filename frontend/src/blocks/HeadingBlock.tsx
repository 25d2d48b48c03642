// Heading block: the text at its level (1–3). Editing shows "H1", "H2", "H3", which set the level
// at once, and the text field (Enter or leaving saves the trimmed text, Escape cancels).
import { useState } from 'react';

import { focusRing } from '../ui/Button';
import { InlineEdit } from '../ui/InlineEdit';
import { headingContent, readHeading, type HeadingLevel } from './contentForms';
import type { BlockComponentProps } from './registry';

const SIZES: Record<HeadingLevel, string> = { 1: 'text-2xl', 2: 'text-xl', 3: 'text-lg' };
const TAGS = { 1: 'h1', 2: 'h2', 3: 'h3' } as const;

export function HeadingBlock({ node, editing, onToggleEditing, onReplaceContent }: BlockComponentProps) {
  const stored = readHeading(node.content);
  const text = stored.text;
  // The level chosen while editing, ahead of the cached tree (the text saved next must carry it).
  const [chosen, setChosen] = useState<HeadingLevel | null>(null);
  const level = (editing && chosen) || stored.level;
  const end = () => {
    setChosen(null);
    onToggleEditing(false);
  };
  const save = (content: ReturnType<typeof headingContent>) => void onReplaceContent(content).catch(() => {});
  if (editing) {
    return (
      <div className="flex flex-wrap items-center gap-2">
        <div role="group" aria-label="Heading level" className="flex gap-1">
          {([1, 2, 3] as const).map((l) => (
            <button
              key={l}
              type="button"
              aria-pressed={l === level}
              // Keep the focus in the text field, so choosing a level does not end editing.
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => {
                setChosen(l);
                save(headingContent(l, text));
              }}
              className={`rounded px-1.5 py-0.5 text-xs font-semibold ${l === level ? 'bg-indigo-600 text-white' : 'bg-neutral-800 text-neutral-300 hover:bg-neutral-700'} ${focusRing}`}
            >
              {`H${l}`}
            </button>
          ))}
        </div>
        <InlineEdit
          aria-label="Heading"
          value={text}
          placeholder="Heading…"
          className={`min-w-0 flex-1 font-semibold ${SIZES[level]}`}
          onSave={(t) => {
            save(headingContent(level, t));
            end();
          }}
          onCancel={end}
        />
      </div>
    );
  }
  const Tag = TAGS[level];
  return (
    <Tag className="m-0">
      <button
        type="button"
        onClick={() => onToggleEditing(true)}
        className={`w-full rounded text-left font-semibold ${SIZES[level]} ${text ? 'text-neutral-100' : 'text-neutral-600'} ${focusRing}`}
      >
        {text || 'Heading…'}
      </button>
    </Tag>
  );
}
