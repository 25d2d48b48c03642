// Pieces the meetings and topics screens share: a row's delete question and a title edited in
// place.
import { useState } from 'react';

import { focusRing } from '../../ui/Button';
import { InlineEdit } from '../../ui/InlineEdit';
import { errorText } from '../../ui/errorText';

// A row's delete button that asks "Delete?" with "Yes" and "No" in place.
export function RowDelete({ onDelete, label }: { onDelete: () => void; label: string }) {
  const [asking, setAsking] = useState(false);
  if (asking) {
    return (
      <span className="flex shrink-0 items-center gap-1 text-xs">
        <span className="text-neutral-300">Delete?</span>
        <button
          type="button"
          className="rounded px-1.5 py-0.5 text-red-300 hover:bg-red-900/40 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-indigo-400"
          onClick={(e) => {
            e.stopPropagation();
            setAsking(false);
            onDelete();
          }}
        >
          Yes
        </button>
        <button
          type="button"
          className="rounded px-1.5 py-0.5 text-neutral-300 hover:bg-neutral-800 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-indigo-400"
          onClick={(e) => {
            e.stopPropagation();
            setAsking(false);
          }}
        >
          No
        </button>
      </span>
    );
  }
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      onClick={(e) => {
        e.stopPropagation();
        setAsking(true);
      }}
      className="shrink-0 rounded px-1.5 text-neutral-500 opacity-0 hover:text-red-300 focus-visible:opacity-100 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-indigo-400 group-hover:opacity-100"
    >
      ×
    </button>
  );
}

// A title edited in place: Enter or leaving saves the trimmed text when it changed, Escape
// cancels. An empty title is allowed and shows the placeholder.
export function InPlaceTitle({
  value,
  label,
  placeholder,
  save,
}: {
  value: string;
  label: string;
  placeholder: string;
  save: (value: string) => Promise<unknown>;
}) {
  const [editing, setEditing] = useState(false);
  const [error, setError] = useState<string | null>(null);
  return (
    <div>
      {editing ? (
        <InlineEdit
          aria-label={label}
          value={value}
          placeholder={placeholder}
          className="w-full max-w-2xl text-2xl font-semibold"
          onSave={(next) => {
            setEditing(false);
            if (next.trim() === value) return;
            setError(null);
            save(next.trim()).catch((e: unknown) => setError(errorText(e)));
          }}
          onCancel={() => setEditing(false)}
        />
      ) : (
        <h2>
          <button
            type="button"
            title="Rename"
            onClick={() => setEditing(true)}
            className={`-ml-1 rounded-md px-1 text-left text-2xl font-semibold hover:bg-neutral-900 ${value ? 'text-neutral-100' : 'text-neutral-500'} ${focusRing}`}
          >
            {value || placeholder}
          </button>
        </h2>
      )}
      {error && (
        <p role="alert" className="mt-1 text-sm text-red-400">
          {error}
        </p>
      )}
    </div>
  );
}
