// A block of a page, note, task or the project home: draws nothing itself but a top gap; its
// children (its content group) are drawn below it, inside a callout when the block has a variant.
import { CircleCheck, CircleX, TriangleAlert, type LucideIcon } from 'lucide-react';
import type { ReactNode } from 'react';

import type { JsonObject } from '../api/client';
import type { CalloutVariant } from '../editor/schema';

export function BlockFrame() {
  return <div aria-hidden className="h-2" />;
}

const CALLOUTS: Record<CalloutVariant, { icon: LucideIcon; box: string; iconColour: string; label: string }> = {
  warning: { icon: TriangleAlert, box: 'border-amber-500/50 bg-amber-500/10', iconColour: 'text-amber-400', label: 'Warning' },
  error: { icon: CircleX, box: 'border-red-500/50 bg-red-500/10', iconColour: 'text-red-400', label: 'Error' },
  success: { icon: CircleCheck, box: 'border-emerald-500/50 bg-emerald-500/10', iconColour: 'text-emerald-400', label: 'Success' },
};

export function calloutVariant(content: JsonObject): CalloutVariant | null {
  const v = content.variant;
  return v === 'warning' || v === 'error' || v === 'success' ? v : null;
}

export function Callout({ variant, children }: { variant: CalloutVariant; children: ReactNode }) {
  const { icon: Icon, box, iconColour, label } = CALLOUTS[variant];
  return (
    <div data-callout={variant} className={`flex gap-2.5 rounded-lg border px-3 py-2 ${box}`}>
      <Icon size={16} aria-label={label} className={`mt-1.5 shrink-0 ${iconColour}`} />
      <div className="min-w-0 flex-1">{children}</div>
    </div>
  );
}
