// Backup archives: where they go, making one, and renaming, restoring or deleting those there.
import { useQuery } from '@tanstack/react-query';
import { Archive } from 'lucide-react';
import { useState } from 'react';

import { useApi } from '../../api/ApiProvider';
import type { BackupInfoList } from '../../api/generated';
import { useChange, type CacheEdit } from '../../cache/change';
import { queryKeys } from '../../cache/keys';
import { Button } from '../../ui/Button';
import { InlineEdit } from '../../ui/InlineEdit';
import { backupStem, formatBackupTime, formatSize } from './format';
import { Loading, PathText, Result, Section, TabHeading, useAction, useSettingsInfo } from './parts';

type Backup = BackupInfoList[number];

export function BackupsTab() {
  return (
    <div className="space-y-5">
      <TabHeading>Backups</TabHeading>
      <FolderSection />
      <CreateSection />
      <ExistingSection />
    </div>
  );
}

function FolderSection() {
  const api = useApi();
  const info = useSettingsInfo();
  const action = useAction();
  const saveDir = useChange({
    call: (folder: string) => api.BackupAPI.SaveBackupsDir(folder),
    refresh: () => [queryKeys.settingsInfo, queryKeys.backups],
  });
  // Start-up fills the folder in; the default stands in should the file still lack it.
  const folder = info.data ? info.data.config.backupsDir || `${info.data.defaultJsonDir}-backups` : '';
  return (
    <Section title="Backups folder">
      {info.data ? (
        <>
          <div className="flex items-center gap-2">
            <PathText path={folder} label="Backups folder" />
            <Button
              disabled={action.busy}
              onClick={() =>
                action.run(async () => {
                  const picked = await api.BackupAPI.PickBackupsFolder();
                  if (!picked) return null;
                  await saveDir(picked);
                  return 'Saved.';
                })
              }
            >
              Change
            </Button>
            <Button
              disabled={action.busy}
              onClick={() =>
                action.run(async () => {
                  await api.SettingsAPI.RevealFolder(folder);
                  return null;
                })
              }
            >
              Open
            </Button>
          </div>
          {action.outcome && (
            <div className="mt-2">
              <Result outcome={action.outcome} />
            </div>
          )}
        </>
      ) : (
        <Loading error={info.error} label="the backups folder" />
      )}
    </Section>
  );
}

function CreateSection() {
  const api = useApi();
  const action = useAction();
  const create = useChange({
    call: () => api.BackupAPI.Create(),
    refresh: () => [queryKeys.backups],
  });
  return (
    <Section
      title="Create a backup"
      description="Archives everything right now into the backups folder above."
    >
      <div className="flex min-h-8 items-center gap-3">
        <Button
          variant="primary"
          disabled={action.busy}
          onClick={() => action.run(async () => `Created ${await create()}`)}
        >
          {action.busy ? 'Creating…' : 'Create Backup'}
        </Button>
        <Result outcome={action.outcome} />
      </div>
    </Section>
  );
}

function ExistingSection() {
  const api = useApi();
  const backups = useQuery({ queryKey: queryKeys.backups, queryFn: () => api.BackupAPI.List() });
  // One action for all rows: a rename moves its row (the name is its key), so a failure is
  // reported here rather than in a row that may no longer exist.
  const action = useAction();
  let body;
  if (!backups.data) {
    body = <Loading error={backups.error} label="backups" />;
  } else if (backups.data.length === 0) {
    body = <p className="text-sm text-neutral-500">No backups yet.</p>;
  } else {
    body = (
      <ul aria-label="Existing backups" className="divide-y divide-neutral-800 rounded-md border border-neutral-800">
        {backups.data.map((b) => (
          <BackupRow key={b.filename} backup={b} action={action} />
        ))}
      </ul>
    );
  }
  return (
    <Section title="Existing backups">
      {action.outcome && (
        <div className="mb-3">
          <Result outcome={action.outcome} />
        </div>
      )}
      {body}
    </Section>
  );
}

function renamed(from: string, to: string): CacheEdit {
  return {
    key: queryKeys.backups,
    update: (old) =>
      Array.isArray(old)
        ? (old as Backup[])
            // An archive already under the new name is replaced by the renamed one.
            .filter((b) => b.filename !== to)
            .map((b) => (b.filename === from ? { ...b, filename: to } : b))
        : old,
  };
}

function removed(name: string): CacheEdit {
  return {
    key: queryKeys.backups,
    update: (old) => (Array.isArray(old) ? (old as Backup[]).filter((b) => b.filename !== name) : old),
  };
}

type Step = 'idle' | 'renaming' | 'restore' | 'delete';

function BackupRow({ backup, action }: { backup: Backup; action: ReturnType<typeof useAction> }) {
  const api = useApi();
  const [step, setStep] = useState<Step>('idle');
  const rename = useChange({
    call: (from: string, to: string) => api.BackupAPI.Rename(from, to),
    optimistic: (from: string, to: string) => [renamed(from, to)],
    // Renaming onto an existing name replaces that archive: read the folder again.
    refresh: () => [queryKeys.backups],
  });
  const remove = useChange({
    call: (name: string) => api.BackupAPI.Delete(name),
    onSuccess: (_: void, name: string) => [removed(name)],
    invalidate: () => [queryKeys.backups],
  });
  const restore = useChange({ call: (name: string) => api.BackupAPI.Restore(name) });

  const name = backup.filename;
  const hasZip = name.endsWith('.zip');
  const confirm = () => {
    const which = step;
    setStep('idle');
    void action.run(async () => {
      if (which === 'delete') {
        await remove(name);
        return `Deleted ${name}`;
      }
      const restarting = await restore(name);
      // The JSON store serves the restored files at once: reload the page to show them (and drop
      // every cached result). Otherwise the program is starting anew and this page goes with it.
      if (!restarting) api.bridge.reloadPage();
      return restarting ? 'Restored. The app is restarting…' : 'Restored. Reloading…';
    });
  };

  return (
    <li className="px-3 py-2.5">
      <div className="flex items-center gap-3">
        <Archive size={18} className="shrink-0 text-neutral-500" aria-hidden />
        <div className="min-w-0 flex-1">
          {step === 'renaming' ? (
            <div className="flex items-center gap-1">
              <InlineEdit
                aria-label={`New name for ${name}`}
                value={backupStem(name)}
                className="w-72 font-mono text-sm"
                onCancel={() => setStep('idle')}
                onSave={(text) => {
                  setStep('idle');
                  if (!text.trim()) return;
                  const to = hasZip && !text.endsWith('.zip') ? `${text}.zip` : text;
                  if (to === name) return;
                  void action.run(async () => {
                    await rename(name, to);
                    return null;
                  });
                }}
              />
              {hasZip && <span className="font-mono text-sm text-neutral-500">.zip</span>}
            </div>
          ) : (
            <p className="truncate font-mono text-sm text-neutral-100" title={name}>
              {name}
            </p>
          )}
          <p className="text-xs text-neutral-500">
            {formatSize(backup.size)} · {formatBackupTime(backup.createdAt)}
          </p>
        </div>
        <div className="flex shrink-0 items-center gap-1.5">
          <Button disabled={action.busy || step !== 'idle'} onClick={() => setStep('renaming')}>
            Rename
          </Button>
          <Button disabled={action.busy || step !== 'idle'} onClick={() => setStep('restore')}>
            Restore
          </Button>
          <Button
            variant="ghost"
            className="text-red-300 hover:text-red-200"
            disabled={action.busy || step !== 'idle'}
            onClick={() => setStep('delete')}
          >
            Delete
          </Button>
        </div>
      </div>
      {(step === 'restore' || step === 'delete') && (
        <div
          role="group"
          aria-label={step === 'restore' ? `Restore ${name}` : `Delete ${name}`}
          className="mt-2 flex flex-wrap items-center gap-2 rounded-md border border-red-900/60 bg-red-950/30 px-3 py-2"
        >
          <p className="flex-1 text-sm text-red-200">
            {step === 'restore'
              ? 'This wipes current data and restores this backup. The app will reset.'
              : 'Permanently delete this backup?'}
          </p>
          <Button onClick={() => setStep('idle')} autoFocus>
            Cancel
          </Button>
          <Button variant="danger" onClick={confirm}>
            Confirm
          </Button>
        </div>
      )}
    </li>
  );
}
