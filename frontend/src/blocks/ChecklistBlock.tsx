// Checklist item: the check box toggles at once; the label is edited in place (Enter or leaving
// saves the trimmed text, Escape cancels); a checked label is struck through.
import { focusRing } from '../ui/Button';
import { InlineEdit } from '../ui/InlineEdit';
import { checklistContent, readChecklist } from './contentForms';
import type { BlockComponentProps } from './registry';

export function ChecklistBlock({ node, editing, onToggleEditing, onReplaceContent }: BlockComponentProps) {
  const { label, checked } = readChecklist(node.content);
  const save = (content: ReturnType<typeof checklistContent>) => void onReplaceContent(content).catch(() => {});
  return (
    <div className="flex items-center gap-2">
      <input
        type="checkbox"
        aria-label={label || 'Checklist item'}
        checked={checked}
        onChange={(e) => save(checklistContent(label, e.target.checked))}
        className={`h-4 w-4 shrink-0 accent-indigo-500 ${focusRing}`}
      />
      {editing ? (
        <InlineEdit
          aria-label="Checklist item"
          value={label}
          className="min-w-0 flex-1 text-sm"
          onSave={(t) => {
            save(checklistContent(t, checked));
            onToggleEditing(false);
          }}
          onCancel={() => onToggleEditing(false)}
        />
      ) : (
        <button
          type="button"
          onClick={() => onToggleEditing(true)}
          className={`min-w-0 flex-1 rounded text-left text-sm ${checked ? 'text-neutral-500 line-through' : 'text-neutral-200'} ${label ? '' : 'italic text-neutral-600'} ${focusRing}`}
        >
          {label || 'Click to label…'}
        </button>
      )}
    </div>
  );
}
