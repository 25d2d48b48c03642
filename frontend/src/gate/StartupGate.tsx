// The start-up gate: an empty dark screen while the page asks whether the data needs migrating,
// then the migration screen or straight to the app. A question that fails counts as "no".
import { useCallback, useEffect, useState, type ReactNode } from 'react';

import { useApi } from '../api/ApiProvider';
import { MigrationScreen } from './MigrationScreen';

type Phase = 'asking' | 'migrating' | 'ready';

// onStale: the data is being migrated, so anything read before (the first screen's early reads)
// is out of date; called when the migration screen comes up and again when it finishes.
// asked: the question already put at start-up (main.tsx puts it before the first screen's reads,
// so that its short answer is not queued behind their long ones); asked here when absent.
export function StartupGate({
  children,
  onStale,
  asked,
}: {
  children: ReactNode;
  onStale?: () => void;
  asked?: Promise<boolean>;
}) {
  const api = useApi();
  const [phase, setPhase] = useState<Phase>('asking');

  useEffect(() => {
    let live = true;
    (asked ?? api.MigrationAPI.NeedsMigration()).then(
      (needed) => live && setPhase((p) => (p === 'asking' ? (needed ? 'migrating' : 'ready') : p)),
      () => live && setPhase('ready'),
    );
    return () => {
      live = false;
    };
  }, [api, asked]);

  useEffect(() => {
    if (phase === 'migrating') onStale?.();
  }, [phase, onStale]);

  const finish = useCallback(() => {
    onStale?.();
    setPhase('ready');
  }, [onStale]);

  if (phase === 'asking') return <div className="h-screen bg-[#0a0a0a]" aria-busy="true" />;
  if (phase === 'migrating') return <MigrationScreen onFinished={finish} />;
  return <>{children}</>;
}
