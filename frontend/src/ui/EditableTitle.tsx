import { useRef, useState } from 'react';

import { focusRing } from './Button';
import { InlineEdit, useFocusAfterEdit } from './InlineEdit';
import { errorText } from './errorText';

// A record's title as a heading that turns into a field on click: Enter or leaving saves a
// changed, non-blank value through `save`, Escape cancels, and a failed save shows its message.
export function EditableTitle({
  value,
  label,
  save,
  textClass = 'text-2xl',
  fieldClass = 'max-w-2xl',
}: {
  value: string;
  label: string; // the field's name for screen readers ("Page title")
  save: (value: string) => Promise<unknown>;
  textClass?: string;
  fieldClass?: string;
}) {
  const [editing, setEditing] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const titleRef = useRef<HTMLButtonElement>(null);
  useFocusAfterEdit(editing, titleRef);
  return (
    <div>
      {editing ? (
        <InlineEdit
          aria-label={label}
          value={value}
          className={`w-full font-semibold ${fieldClass} ${textClass}`}
          onSave={(next) => {
            setEditing(false);
            if (!next.trim() || next.trim() === value) return;
            setError(null);
            save(next).catch((e: unknown) => setError(errorText(e)));
          }}
          onCancel={() => setEditing(false)}
        />
      ) : (
        <h2>
          <button
            ref={titleRef}
            title="Rename"
            onClick={() => setEditing(true)}
            className={`-ml-1 rounded-md px-1 text-left font-semibold text-neutral-100 hover:bg-neutral-900 ${textClass} ${focusRing}`}
          >
            {value}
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
