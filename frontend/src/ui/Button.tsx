import type { ComponentProps } from 'react';

type Variant = 'primary' | 'secondary' | 'danger' | 'ghost';

const VARIANTS: Record<Variant, string> = {
  primary: 'bg-indigo-600 text-white hover:bg-indigo-500 disabled:bg-indigo-900 disabled:text-indigo-300',
  secondary:
    'border border-neutral-700 bg-neutral-900 text-neutral-200 hover:bg-neutral-800 disabled:text-neutral-600',
  danger: 'bg-red-700 text-white hover:bg-red-600 disabled:bg-red-950 disabled:text-red-300',
  ghost: 'text-neutral-300 hover:bg-neutral-800 hover:text-neutral-100 disabled:text-neutral-600',
};

// The focus ring every control shares, so keyboard users always see where they are.
export const focusRing =
  'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-indigo-400 focus-visible:ring-offset-1 focus-visible:ring-offset-neutral-950';

export function Button({
  variant = 'secondary',
  className = '',
  type = 'button',
  ...props
}: ComponentProps<'button'> & { variant?: Variant }) {
  return (
    <button
      type={type}
      className={`inline-flex items-center justify-center gap-1.5 rounded-md px-3 py-1.5 text-sm font-medium transition-colors disabled:cursor-not-allowed ${VARIANTS[variant]} ${focusRing} ${className}`}
      {...props}
    />
  );
}

// A square button that shows only an icon; the label is what screen readers and the tooltip say.
// "sm" fits inside list rows and cards. Only hovering fades: a button that becomes enabled (the
// project strip's arrows once the strip has measured itself) changes at once rather than
// animating while the first screen settles.
export function IconButton({
  label,
  size = 'md',
  className = '',
  type = 'button',
  ...props
}: ComponentProps<'button'> & { label: string; size?: 'sm' | 'md' }) {
  return (
    <button
      type={type}
      aria-label={label}
      title={props.title ?? label}
      className={`inline-flex ${size === 'sm' ? 'h-6 w-6' : 'h-8 w-8'} items-center justify-center rounded-md text-neutral-400 hover:bg-neutral-800 hover:text-neutral-100 hover:transition-colors disabled:cursor-not-allowed disabled:text-neutral-700 disabled:hover:bg-transparent ${focusRing} ${className}`}
      {...props}
    />
  );
}
