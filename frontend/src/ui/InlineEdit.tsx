import { useEffect, useRef, useState, type InputHTMLAttributes, type RefObject } from 'react';

import { focusRing } from './Button';

// A text field that edits a value in place: Enter or leaving saves, Escape cancels. Saving an
// unchanged value does nothing; the parent decides what an empty value means.
export function InlineEdit({
  value,
  onSave,
  onCancel,
  className = '',
  ...props
}: Omit<InputHTMLAttributes<HTMLInputElement>, 'value' | 'onChange' | 'onBlur' | 'onKeyDown'> & {
  value: string;
  onSave: (value: string) => void;
  onCancel: () => void;
}) {
  const [text, setText] = useState(value);
  const done = useRef(false);
  const ref = useRef<HTMLInputElement>(null);
  useEffect(() => {
    ref.current?.focus();
    ref.current?.select();
  }, []);
  const finish = (save: boolean) => {
    if (done.current) return;
    done.current = true;
    if (save && text !== value) onSave(text);
    else onCancel();
  };
  return (
    <input
      ref={ref}
      value={text}
      onChange={(e) => setText(e.target.value)}
      onBlur={() => finish(true)}
      onKeyDown={(e) => {
        if (e.key === 'Enter') {
          e.preventDefault();
          finish(true);
        } else if (e.key === 'Escape') {
          e.preventDefault();
          e.stopPropagation();
          finish(false);
        }
      }}
      className={`rounded-md border border-neutral-700 bg-neutral-950 px-2 py-1 text-neutral-100 ${focusRing} ${className}`}
      {...props}
    />
  );
}

// After an in-place edit ends, puts focus back on the control that started it, unless focus has
// already gone somewhere else (the user left the field by clicking another control).
export function useFocusAfterEdit(editing: boolean, ref: RefObject<HTMLElement | null>): void {
  const was = useRef(editing);
  useEffect(() => {
    if (was.current && !editing) {
      const active = document.activeElement;
      if (!active || active === document.body) ref.current?.focus();
    }
    was.current = editing;
  }, [editing, ref]);
}
