// The editor's small forms: the form body (title, fields, buttons; Escape cancels, the first
// field takes the focus) and the modal frame the "/" menu shows it in. The block tree puts the
// reminder form into a frame of its own, so the two are separate.
import { useEffect, useId, useRef, type FormEvent, type ReactNode } from 'react';

export function FormBody({
  title,
  onClose,
  onSubmit,
  children,
}: {
  title: string;
  onClose(): void;
  onSubmit(): void;
  children: ReactNode;
}) {
  const titleId = useId();
  const formRef = useRef<HTMLFormElement>(null);
  useEffect(() => {
    formRef.current?.querySelector<HTMLElement>('input, textarea, select')?.focus();
  }, []);
  return (
    <form
      ref={formRef}
      aria-labelledby={titleId}
      onKeyDown={(e) => {
        if (e.key === 'Escape') {
          e.preventDefault();
          e.stopPropagation();
          onClose();
        }
      }}
      onSubmit={(e: FormEvent) => {
        e.preventDefault();
        onSubmit();
      }}
    >
      <h2 id={titleId} className="text-base font-semibold text-neutral-100">
        {title}
      </h2>
      {children}
    </form>
  );
}

export function ModalFrame({
  label,
  onClose,
  children,
}: {
  label: string;
  onClose(): void;
  children: ReactNode;
}) {
  return (
    <div
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/60"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-label={label}
        className="w-96 max-w-[90vw] rounded-lg border border-neutral-700 bg-neutral-900 p-5 shadow-2xl"
      >
        {children}
      </div>
    </div>
  );
}

export const fieldClass =
  'mt-1 w-full rounded-md border border-neutral-700 bg-neutral-950 px-2.5 py-1.5 text-sm font-normal normal-case tracking-normal text-neutral-100 placeholder:text-neutral-500 focus:border-indigo-500 focus:outline-none focus:ring-1 focus:ring-indigo-500 [color-scheme:dark]';

export const labelClass = 'mt-4 block text-sm font-medium text-neutral-300';
