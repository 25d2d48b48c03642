// A vertical tab list: one tab stop for the whole list, arrow keys (up/down and left/right), Home
// and End move between tabs and open the one they land on.
import { useRef, type KeyboardEvent } from 'react';

import { focusRing } from '../../ui/Button';

export interface TabDef {
  id: string;
  label: string;
}

export function Tabs<T extends string>({
  label,
  tabs,
  current,
  onChoose,
  idPrefix,
}: {
  label: string;
  tabs: readonly { id: T; label: string }[];
  current: T;
  onChoose: (id: T) => void;
  idPrefix: string;
}) {
  const refs = useRef(new Map<T, HTMLButtonElement>());
  const move = (e: KeyboardEvent, index: number) => {
    let next: number;
    switch (e.key) {
      case 'ArrowDown':
      case 'ArrowRight':
        next = (index + 1) % tabs.length;
        break;
      case 'ArrowUp':
      case 'ArrowLeft':
        next = (index - 1 + tabs.length) % tabs.length;
        break;
      case 'Home':
        next = 0;
        break;
      case 'End':
        next = tabs.length - 1;
        break;
      default:
        return;
    }
    e.preventDefault();
    const tab = tabs[next];
    if (!tab) return;
    onChoose(tab.id);
    refs.current.get(tab.id)?.focus();
  };
  return (
    <div className="w-52 shrink-0 border-r border-neutral-800 px-3 py-6">
      <h2 id={`${idPrefix}-tabs-title`} className="px-2 text-xs font-semibold text-neutral-500">
        {label}
      </h2>
      <div role="tablist" aria-orientation="vertical" aria-labelledby={`${idPrefix}-tabs-title`} className="mt-2 flex flex-col gap-0.5">
        {tabs.map((tab, index) => {
          const selected = tab.id === current;
          return (
            <button
              key={tab.id}
              ref={(el) => {
                if (el) refs.current.set(tab.id, el);
                else refs.current.delete(tab.id);
              }}
              type="button"
              role="tab"
              id={`${idPrefix}-tab-${tab.id}`}
              aria-selected={selected}
              aria-controls={`${idPrefix}-panel-${tab.id}`}
              tabIndex={selected ? 0 : -1}
              onClick={() => onChoose(tab.id)}
              onKeyDown={(e) => move(e, index)}
              className={`rounded-md px-2 py-1.5 text-left text-sm transition-colors ${selected ? 'bg-neutral-800 font-medium text-neutral-100' : 'text-neutral-400 hover:bg-neutral-900 hover:text-neutral-200'} ${focusRing}`}
            >
              {tab.label}
            </button>
          );
        })}
      </div>
    </div>
  );
}
