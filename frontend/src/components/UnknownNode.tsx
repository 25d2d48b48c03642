// What a block of a type without a component or definition draws: its type, so the content is
// not silently lost from view (the stored block stays as it is).
import { CircleHelp } from 'lucide-react';

export function UnknownNode({ type }: { type: string }) {
  return (
    <div
      role="note"
      className="flex items-center gap-2 rounded-md border border-dashed border-neutral-700 bg-neutral-900/60 px-3 py-2 text-sm text-neutral-400"
    >
      <CircleHelp size={14} aria-hidden className="shrink-0 text-neutral-500" />
      <span className="break-all">{`Unknown node type: ${type}`}</span>
    </div>
  );
}
