// The full-window screen that brings older data up to date before anything else is shown.
import { LoaderCircle } from 'lucide-react';
import { useEffect, useReducer, useRef, type ReactNode } from 'react';

import { useApi } from '../api/ApiProvider';
import { Button } from '../ui/Button';
import { initialMigrationState, migrationReducer, type MigrationEvent } from './migrationState';

const DONE_PAUSE_MS = 2000;

function Spinner() {
  return <LoaderCircle size={28} aria-hidden className="animate-spin text-indigo-400" />;
}

function Panel({ children, busy }: { children: ReactNode; busy: boolean }) {
  return (
    <div className="flex h-screen items-center justify-center bg-[#0a0a0a] p-6 text-neutral-200">
      <section
        aria-label="Data migration"
        aria-busy={busy}
        aria-live="polite"
        className="flex w-full max-w-md flex-col items-center gap-3 rounded-xl border border-neutral-800 bg-neutral-900 px-8 py-10 text-center shadow-xl"
      >
        {children}
      </section>
    </div>
  );
}

export function MigrationScreen({ onFinished }: { onFinished: () => void }) {
  const api = useApi();
  const [state, dispatch] = useReducer(migrationReducer, initialMigrationState);
  const ran = useRef(false);

  // Listen first, then start the run once: the run's first event must find a listener, and a
  // second run (a remount in development) must never start.
  useEffect(() => {
    const offs = [
      api.on('migration:start', () => dispatch({ type: 'migration:start' })),
      api.on('migration:backed-up', (path) => dispatch({ type: 'migration:backed-up', path })),
      api.on('migration:progress', (progress) => dispatch({ type: 'migration:progress', progress })),
      api.on('migration:done', () => dispatch({ type: 'migration:done' })),
      api.on('migration:rolled-back', (message) =>
        dispatch({ type: 'migration:rolled-back', message }),
      ),
      api.on('migration:error', (message) => dispatch({ type: 'migration:error', message })),
    ];
    if (!ran.current) {
      ran.current = true;
      api.MigrationAPI.Run().catch((err: unknown) => {
        const event: MigrationEvent = {
          type: 'run-failed',
          message: err instanceof Error ? err.message : String(err),
        };
        dispatch(event);
      });
    }
    return () => offs.forEach((off) => off());
  }, [api]);

  useEffect(() => {
    if (state.phase !== 'done') return;
    const timer = setTimeout(onFinished, DONE_PAUSE_MS);
    return () => clearTimeout(timer);
  }, [state.phase, onFinished]);

  switch (state.phase) {
    case 'starting':
      return (
        <Panel busy>
          <Spinner />
          <p>Checking your data…</p>
        </Panel>
      );
    case 'backing-up':
      return (
        <Panel busy>
          <Spinner />
          <p>Backing up your data…</p>
        </Panel>
      );
    case 'progress':
      return (
        <Panel busy>
          <Spinner />
          <p>
            {`Updating data format (${state.progress.stepIndex} of ${state.progress.stepCount})`}
          </p>
          <p className="text-sm text-neutral-400">{state.progress.description}</p>
        </Panel>
      );
    case 'done':
      return (
        <Panel busy={false}>
          <p className="text-emerald-300">Your data store has been migrated to the latest version.</p>
        </Panel>
      );
    case 'rolled-back':
      return (
        <Panel busy={false}>
          <h1 className="text-base font-semibold text-amber-300">Migration could not complete.</h1>
          <p className="break-words text-sm text-neutral-300">{state.message}</p>
          <p className="text-sm text-neutral-400">Your data was not changed — nothing was lost.</p>
          <Button variant="primary" autoFocus onClick={onFinished} className="mt-2">
            Continue
          </Button>
        </Panel>
      );
    case 'error':
      return (
        <Panel busy={false}>
          <h1 className="text-base font-semibold text-red-300">Migration failed.</h1>
          <p className="break-words text-sm text-neutral-300">{state.message}</p>
          {state.backupPath !== null && (
            <>
              <p className="text-sm text-neutral-400">
                A backup of your data was preserved before this ran.
              </p>
              <p className="break-all font-mono text-xs text-neutral-400">{state.backupPath}</p>
            </>
          )}
        </Panel>
      );
  }
}
