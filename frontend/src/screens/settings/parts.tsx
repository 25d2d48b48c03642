// Building blocks shared by the settings tabs: section frames, the result line under a form, the
// busy/result state of one action, and the field styles.
import { useQuery } from '@tanstack/react-query';
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';

import { useApi } from '../../api/ApiProvider';
import { queryKeys } from '../../cache/keys';
import { focusRing } from '../../ui/Button';
import { settingsMemory } from './memory';
import { errorText } from '../../ui/errorText';

export const fieldClass = `rounded-md border border-neutral-700 bg-neutral-950 px-2.5 py-1.5 text-sm text-neutral-100 placeholder:text-neutral-600 ${focusRing}`;
export const inputClass = `w-full ${fieldClass}`;

export function Section({
  title,
  description,
  children,
  tone = 'normal',
}: {
  title: string;
  description?: ReactNode;
  children?: ReactNode;
  tone?: 'normal' | 'danger';
}) {
  const border = tone === 'danger' ? 'border-red-900/70' : 'border-neutral-800';
  return (
    <section className={`rounded-lg border ${border} bg-neutral-900/60 p-5`}>
      <h3 className={`text-sm font-semibold ${tone === 'danger' ? 'text-red-300' : 'text-neutral-100'}`}>
        {title}
      </h3>
      {description && <p className="mt-1 text-sm text-neutral-400">{description}</p>}
      {children && <div className="mt-4">{children}</div>}
    </section>
  );
}

export function TabHeading({ children }: { children: ReactNode }) {
  return <h2 className="text-lg font-semibold text-neutral-100">{children}</h2>;
}

export type Outcome = { kind: 'ok'; text: ReactNode } | { kind: 'error'; text: string } | null;

// The line that reports how the last action of a form went: success in green, a failure's own
// text in red, in the same place.
export function Result({ outcome }: { outcome: Outcome }) {
  if (!outcome) return null;
  if (outcome.kind === 'error') {
    return (
      <p role="alert" className="text-sm text-red-400">
        {outcome.text}
      </p>
    );
  }
  return (
    <p role="status" className="text-sm text-emerald-400">
      {outcome.text}
    </p>
  );
}


// One action of a form: whether it runs (to disable its buttons) and how it ended. `run` reports
// the result text returned by the task, or the error's text; it ignores clicks while busy. With a
// key, a result left in settingsMemory by an earlier drawing of the form shows at first.
export function useAction(key?: string) {
  const [busy, setBusy] = useState(false);
  const [outcome, setOutcome] = useState<Outcome>(() => {
    const left = key ? settingsMemory.take(key) : null;
    return left ? { kind: 'ok', text: left } : null;
  });
  const running = useRef(false);
  const mounted = useRef(true);
  useEffect(
    () => () => {
      mounted.current = false;
    },
    [],
  );
  const run = useCallback(async (task: () => Promise<ReactNode | null>) => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    setOutcome(null);
    try {
      const text = await task();
      if (mounted.current) setOutcome(text === null ? null : { kind: 'ok', text });
    } catch (err) {
      if (mounted.current) setOutcome({ kind: 'error', text: errorText(err) });
    } finally {
      running.current = false;
      if (mounted.current) setBusy(false);
    }
  }, []);
  return { busy, outcome, run, setOutcome, mounted };
}

// A path shown in full and selectable; a long one wraps anywhere rather than push the buttons out.
export function PathText({ path, label }: { path: string; label: string }) {
  return (
    <code
      aria-label={label}
      className="block min-w-0 flex-1 break-all rounded-md border border-neutral-800 bg-neutral-950 px-2.5 py-1.5 font-mono text-xs text-neutral-300"
      title={path}
    >
      {path || '—'}
    </code>
  );
}

// The settings as the file holds them now, with the default and running locations.
export function useSettingsInfo() {
  const api = useApi();
  return useQuery({ queryKey: queryKeys.settingsInfo, queryFn: () => api.SettingsAPI.GetInfo() });
}

// Stands in for a form while its data load, or says why they did not.
export function Loading({ error, label }: { error: Error | null; label: string }) {
  if (error) {
    return (
      <p role="alert" className="text-sm text-red-400">
        {errorText(error)}
      </p>
    );
  }
  return <p className="text-sm text-neutral-500">Loading {label}…</p>;
}
