// The menu of one block: "Add" (a submenu of the child types its definition allows), "Set
// Reminder" and "Delete". Opened by a right click, the ContextMenu key or Shift+F10, or the
// block's actions button; arrow keys move, Enter or → opens, ← or Escape goes back.
import { ChevronRight } from 'lucide-react';
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';

export interface MenuChild {
  type: string;
  label: string;
}

export interface BlockMenuProps {
  x: number;
  y: number;
  childTypes: MenuChild[];
  onAdd(type: string): void;
  onSetReminder(): void;
  onDelete(): void;
  onClose(): void;
}

const ITEM =
  'flex w-full items-center justify-between gap-4 rounded px-2.5 py-1.5 text-left text-sm text-neutral-200 outline-none hover:bg-neutral-800 focus:bg-indigo-600 focus:text-white disabled:text-neutral-600 disabled:hover:bg-transparent';

function focusSibling(e: KeyboardEvent<HTMLElement>, step: number) {
  const items = [...(e.currentTarget.querySelectorAll<HTMLElement>(':scope > [role=menuitem]:not([disabled])'))];
  if (!items.length) return;
  const at = items.indexOf(document.activeElement as HTMLElement);
  items[(at + step + items.length) % items.length]!.focus();
}

export function BlockMenu({ x, y, childTypes, onAdd, onSetReminder, onDelete, onClose }: BlockMenuProps) {
  const menu = useRef<HTMLDivElement>(null);
  const sub = useRef<HTMLDivElement>(null);
  const [subOpen, setSubOpen] = useState(false);

  useEffect(() => {
    menu.current?.querySelector<HTMLElement>('[role=menuitem]:not([disabled])')?.focus();
    const outside = (e: MouseEvent) => {
      if (!menu.current?.contains(e.target as Node)) onClose();
    };
    window.addEventListener('mousedown', outside, true);
    return () => window.removeEventListener('mousedown', outside, true);
  }, [onClose]);

  useEffect(() => {
    if (subOpen) sub.current?.querySelector<HTMLElement>('[role=menuitem]')?.focus();
  }, [subOpen]);

  // Keep the menu on screen near the pointer.
  const left = Math.max(4, Math.min(x, window.innerWidth - 380));
  const top = Math.max(4, Math.min(y, window.innerHeight - 140));

  const keys = (e: KeyboardEvent<HTMLDivElement>, close: () => void) => {
    if (e.key === 'ArrowDown') focusSibling(e, 1);
    else if (e.key === 'ArrowUp') focusSibling(e, -1);
    else if (e.key === 'Escape' || e.key === 'Tab') close();
    else return;
    e.preventDefault();
    e.stopPropagation();
  };

  return (
    <div ref={menu} className="fixed z-50 flex items-start" style={{ left, top }}>
      <div
        role="menu"
        aria-label="Block"
        onKeyDown={(e) => keys(e, onClose)}
        className="flex w-44 flex-col rounded-md border border-neutral-700 bg-neutral-900 p-1 shadow-2xl"
      >
        <button
          type="button"
          role="menuitem"
          aria-haspopup="menu"
          aria-expanded={subOpen}
          disabled={childTypes.length === 0}
          onClick={() => setSubOpen((o) => !o)}
          onKeyDown={(e) => {
            if (e.key === 'ArrowRight') {
              e.preventDefault();
              setSubOpen(true);
            }
          }}
          className={ITEM}
        >
          Add
          <ChevronRight size={14} aria-hidden />
        </button>
        <button type="button" role="menuitem" onClick={onSetReminder} className={ITEM}>
          Set Reminder
        </button>
        <button type="button" role="menuitem" onClick={onDelete} className={`${ITEM} text-red-300`}>
          Delete
        </button>
      </div>
      {subOpen && (
        <div
          ref={sub}
          role="menu"
          aria-label="Add"
          onKeyDown={(e) => {
            if (e.key === 'ArrowLeft') {
              e.preventDefault();
              e.stopPropagation();
              setSubOpen(false);
              menu.current?.querySelector<HTMLElement>('[aria-haspopup=menu]')?.focus();
              return;
            }
            keys(e, onClose);
          }}
          className="ml-1 flex w-44 flex-col rounded-md border border-neutral-700 bg-neutral-900 p-1 shadow-2xl"
        >
          {childTypes.map((c) => (
            <button key={c.type} type="button" role="menuitem" onClick={() => onAdd(c.type)} className={ITEM}>
              {c.label}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
