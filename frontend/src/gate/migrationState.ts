// The migration screen's state, driven by the migration events of the back end.
import type { Events } from '../api/generated';

export type Progress = Events['migration:progress'];

export type MigrationState =
  | { phase: 'starting'; backupPath: string | null }
  | { phase: 'backing-up'; backupPath: string | null }
  | { phase: 'progress'; backupPath: string | null; progress: Progress }
  | { phase: 'done'; backupPath: string | null }
  | { phase: 'rolled-back'; backupPath: string | null; message: string }
  | { phase: 'error'; backupPath: string | null; message: string };

export type MigrationEvent =
  | { type: 'migration:start' }
  | { type: 'migration:backed-up'; path: unknown }
  | { type: 'migration:progress'; progress: unknown }
  | { type: 'migration:done' }
  | { type: 'migration:rolled-back'; message: unknown }
  | { type: 'migration:error'; message: unknown }
  // The Run call itself was rejected; its message is the run's error text.
  | { type: 'run-failed'; message: string };

export const ROLLED_BACK_DEFAULT = 'Migration failed; your data was restored.';
export const ERROR_DEFAULT = 'Migration failed and could not be rolled back.';

export const initialMigrationState: MigrationState = { phase: 'starting', backupPath: null };

function text(value: unknown, fallback: string): string {
  return typeof value === 'string' && value !== '' ? value : fallback;
}

function asProgress(value: unknown): Progress | null {
  if (!value || typeof value !== 'object') return null;
  const p = value as Record<string, unknown>;
  if (typeof p.stepIndex !== 'number' || typeof p.stepCount !== 'number') return null;
  return {
    stepIndex: p.stepIndex,
    stepCount: p.stepCount,
    version: typeof p.version === 'number' ? p.version : 0,
    description: typeof p.description === 'string' ? p.description : '',
  };
}

function isFinal(s: MigrationState): boolean {
  return s.phase === 'done' || s.phase === 'rolled-back' || s.phase === 'error';
}

export function migrationReducer(s: MigrationState, e: MigrationEvent): MigrationState {
  const { backupPath } = s;
  switch (e.type) {
    case 'migration:start':
      return isFinal(s) ? s : { phase: 'starting', backupPath };
    case 'migration:backed-up': {
      const path = typeof e.path === 'string' && e.path !== '' ? e.path : null;
      return isFinal(s) ? { ...s, backupPath: path } : { phase: 'backing-up', backupPath: path };
    }
    case 'migration:progress': {
      const progress = asProgress(e.progress);
      if (!progress || isFinal(s)) return s;
      return { phase: 'progress', backupPath, progress };
    }
    case 'migration:done':
      return { phase: 'done', backupPath };
    case 'migration:rolled-back':
      return { phase: 'rolled-back', backupPath, message: text(e.message, ROLLED_BACK_DEFAULT) };
    case 'migration:error':
      return { phase: 'error', backupPath, message: text(e.message, ERROR_DEFAULT) };
    case 'run-failed':
      // The rejection and the error event carry the same text; whichever comes first wins, and
      // a run that already ended another way keeps its outcome.
      return isFinal(s) ? s : { phase: 'error', backupPath, message: text(e.message, ERROR_DEFAULT) };
  }
}
