// Yes/no question: the label is edited in place ("Click to label…" when empty); one button per
// option; clicking an option selects it, clicking the selected one clears the choice.
import { focusRing } from '../ui/Button';
import { InlineEdit } from '../ui/InlineEdit';
import { questionContent, readQuestion, toggledOption } from './contentForms';
import type { BlockComponentProps } from './registry';

export function QuestionBlock({ node, editing, onToggleEditing, onReplaceContent }: BlockComponentProps) {
  const { label, options, selected } = readQuestion(node.content);
  const save = (content: ReturnType<typeof questionContent>) => void onReplaceContent(content).catch(() => {});
  return (
    <div className="flex flex-wrap items-center gap-3">
      {editing ? (
        <InlineEdit
          aria-label="Question"
          value={label}
          className="min-w-0 flex-1 text-sm"
          onSave={(t) => {
            save(questionContent(t, options, selected));
            onToggleEditing(false);
          }}
          onCancel={() => onToggleEditing(false)}
        />
      ) : (
        <button
          type="button"
          onClick={() => onToggleEditing(true)}
          className={`min-w-0 flex-1 rounded text-left text-sm ${label ? 'text-neutral-200' : 'italic text-neutral-600'} ${focusRing}`}
        >
          {label || 'Click to label…'}
        </button>
      )}
      <div role="group" aria-label={label || 'Answer'} className="flex gap-1.5">
        {options.map((option) => (
          <button
            key={option}
            type="button"
            aria-pressed={option === selected}
            onClick={() => save(questionContent(label, options, toggledOption(selected, option)))}
            className={`rounded-full border px-3 py-0.5 text-xs font-medium ${option === selected ? 'border-indigo-500 bg-indigo-600 text-white' : 'border-neutral-700 text-neutral-300 hover:bg-neutral-800'} ${focusRing}`}
          >
            {option}
          </button>
        ))}
      </div>
    </div>
  );
}
