// A search-or-create chooser for groups and statuses. Each named item can also be renamed or
// deleted here, so a typo in a name is never permanent.
import { useState } from 'react';

import { focusRing, IconButton } from '../../ui/Button';
import { ConfirmDialog } from '../../ui/ConfirmDialog';
import { InlineEdit } from '../../ui/InlineEdit';

export interface ChooserItem {
  id: string;
  name: string;
}

export function Chooser({
  items,
  placeholder,
  clearLabel,
  emptyText,
  kind,
  onPick,
  onCreate,
  onRename,
  onDelete,
  onClose,
}: {
  items: ChooserItem[];
  placeholder: string;
  clearLabel: string;
  emptyText: string;
  kind: string;
  onPick: (id: string) => void;
  onCreate: (name: string) => void;
  onRename: (id: string, name: string) => void;
  onDelete: (id: string) => void;
  onClose: () => void;
}) {
  const [text, setText] = useState('');
  const [editing, setEditing] = useState<string | null>(null);
  const [deleting, setDeleting] = useState<ChooserItem | null>(null);
  const q = text.trim().toLowerCase();
  const shown = items.filter((i) => i.name.toLowerCase().includes(q));
  const exact = items.some((i) => i.name.toLowerCase() === q);
  const canCreate = q !== '' && !exact;
  const row = `flex w-full items-center gap-2 rounded px-2 py-1 text-left text-sm text-neutral-200 hover:bg-neutral-800 ${focusRing}`;
  return (
    <div className="mt-1 rounded-md border border-neutral-700 bg-neutral-900 p-1.5 shadow-lg">
      <input
        autoFocus
        aria-label={placeholder}
        placeholder={placeholder}
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Escape') {
            e.preventDefault();
            e.stopPropagation();
            onClose();
          } else if (e.key === 'Enter') {
            e.preventDefault();
            if (canCreate) onCreate(text.trim());
            else if (shown[0]) onPick(shown[0].id);
          }
        }}
        className={`mb-1 w-full rounded border border-neutral-700 bg-neutral-950 px-2 py-1 text-sm text-neutral-100 placeholder:text-neutral-600 ${focusRing}`}
      />
      <button type="button" className={row} onClick={() => onPick('')}>
        <span className="text-neutral-400">{clearLabel}</span>
      </button>
      {items.length === 0 && !canCreate && <p className="px-2 py-1 text-xs text-neutral-500">{emptyText}</p>}
      <ul className="max-h-56 overflow-y-auto">
        {shown.map((i) => (
          <li key={i.id} className="group flex items-center gap-1">
            {editing === i.id ? (
              <InlineEdit
                aria-label={`Rename ${kind}`}
                value={i.name}
                className="flex-1 text-sm"
                onSave={(name) => {
                  setEditing(null);
                  if (name.trim() && name.trim() !== i.name) onRename(i.id, name.trim());
                }}
                onCancel={() => setEditing(null)}
              />
            ) : (
              <button type="button" className={row} onClick={() => onPick(i.id)}>
                {i.name}
              </button>
            )}
            <IconButton size="sm" label={`Rename ${kind} ${i.name}`} onClick={() => setEditing(i.id)}>
              ✎
            </IconButton>
            <IconButton size="sm" label={`Delete ${kind} ${i.name}`} onClick={() => setDeleting(i)}>
              ×
            </IconButton>
          </li>
        ))}
      </ul>
      {canCreate && (
        <button type="button" className={row} onClick={() => onCreate(text.trim())}>
          {`Create "${text.trim()}"`}
        </button>
      )}
      {deleting && (
        <ConfirmDialog
          title={`Delete ${kind} “${deleting.name}”?`}
          message={`Tasks with this ${kind} keep their other details.`}
          onConfirm={() => {
            onDelete(deleting.id);
            setDeleting(null);
          }}
          onCancel={() => setDeleting(null)}
        />
      )}
    </div>
  );
}
