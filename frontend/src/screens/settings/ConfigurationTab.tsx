// Where the data live (JSON files or one SQLite file, applied at the next start) and how many
// days ahead items count as due soon.
import { useQuery } from '@tanstack/react-query';
import { useId, useState, type ReactNode } from 'react';

import { useApi } from '../../api/ApiProvider';
import type { DueWindows, SettingsInfo } from '../../api/generated';
import { useChange } from '../../cache/change';
import { queryKeys } from '../../cache/keys';
import { Button, focusRing } from '../../ui/Button';
import { parseDays } from './format';
import { NotificationsSection } from './NotificationsSection';
import { restartPending, sameChoice, savedChoice, type Storage, type StorageChoice } from './storage';
import {
  Loading,
  PathText,
  Result,
  Section,
  TabHeading,
  fieldClass,
  useAction,
  useSettingsInfo,
} from './parts';

export function ConfigurationTab() {
  const api = useApi();
  const info = useSettingsInfo();
  const windows = useQuery({
    queryKey: queryKeys.dueWindows,
    queryFn: () => api.SettingsAPI.GetDueWindows(),
  });
  return (
    <div className="space-y-5">
      <TabHeading>Configuration</TabHeading>
      {info.data ? (
        <StorageForm info={info.data} />
      ) : (
        <Loading error={info.error} label="storage settings" />
      )}
      {windows.data ? (
        <DueWindowsForm windows={windows.data} />
      ) : (
        <Loading error={windows.error} label="due windows" />
      )}
      <NotificationsSection />
      {info.data && (
        <p className="break-all text-xs text-neutral-500">
          Settings stored at: <span className="font-mono text-neutral-400">{info.data.configPath}</span>
        </p>
      )}
    </div>
  );
}

function StorageForm({ info }: { info: SettingsInfo }) {
  const api = useApi();
  const saved = savedChoice(info);
  const [choice, setChoice] = useState<StorageChoice>(saved);
  const action = useAction();
  const saveConfig = useChange({
    call: (type: string, jsonDir: string, sqliteFile: string) =>
      api.SettingsAPI.SaveConfig(type, jsonDir, sqliteFile),
    refresh: () => [queryKeys.settingsInfo],
  });
  const dirty = !sameChoice(choice, saved);
  const name = useId();

  const change = (next: Partial<StorageChoice>) => {
    setChoice((c) => ({ ...c, ...next }));
    action.setOutcome(null);
  };
  const pick = (picker: () => Promise<string>, apply: (path: string) => void) =>
    action.run(async () => {
      const path = await picker();
      if (path) apply(path);
      return null;
    });

  return (
    <Section title="Storage">
      <div role="radiogroup" aria-label="Storage" className="grid gap-3">
        <StorageOption
          name={name}
          value="json"
          title="JSON files"
          description="Human-readable files, easy to inspect and back up."
          checked={choice.type === 'json'}
          active={info.currentStorage !== 'sqlite'}
          onSelect={() => change({ type: 'json' })}
        >
          <PathText path={choice.jsonDir} label="Data directory" />
          <Button
            disabled={action.busy}
            onClick={() => pick(() => api.SettingsAPI.PickFolder(), (p) => change({ jsonDir: p }))}
          >
            Change
          </Button>
          <Button
            disabled={action.busy}
            onClick={() =>
              action.run(async () => {
                await api.SettingsAPI.RevealFolder(choice.jsonDir);
                return null;
              })
            }
          >
            Open
          </Button>
        </StorageOption>
        <StorageOption
          name={name}
          value="sqlite"
          title="SQLite"
          description="Single database file — faster queries on large datasets."
          checked={choice.type === 'sqlite'}
          active={info.currentStorage === 'sqlite'}
          onSelect={() => change({ type: 'sqlite' })}
        >
          <PathText path={choice.sqliteFile} label="Database file" />
          <Button
            disabled={action.busy}
            onClick={() =>
              pick(() => api.SettingsAPI.PickSQLiteFile(), (p) => change({ sqliteFile: p }))
            }
          >
            Change
          </Button>
        </StorageOption>
      </div>
      <div className="mt-4 flex min-h-8 flex-wrap items-center gap-3">
        <Button
          variant="primary"
          disabled={!dirty || action.busy}
          onClick={() =>
            action.run(async () => {
              await saveConfig(choice.type, choice.jsonDir, choice.sqliteFile);
              return (
                <>
                  Saved. Restart the app to apply storage changes.{' '}
                  <span className="text-neutral-300">Your data are not moved to the new location.</span>
                </>
              );
            })
          }
        >
          Save
        </Button>
        {action.outcome ? (
          <Result outcome={action.outcome} />
        ) : (
          (dirty || restartPending(info, saved)) && (
            <p role="status" className="text-sm text-amber-300">
              Restart required to apply changes.
            </p>
          )
        )}
      </div>
    </Section>
  );
}

function StorageOption({
  name,
  value,
  title,
  description,
  checked,
  active,
  onSelect,
  children,
}: {
  name: string;
  value: Storage;
  title: string;
  description: string;
  checked: boolean;
  active: boolean;
  onSelect: () => void;
  children: ReactNode;
}) {
  const id = `${name}-${value}`;
  return (
    <div
      className={`rounded-md border p-3 transition-colors ${checked ? 'border-indigo-500/70 bg-indigo-950/30' : 'border-neutral-800 bg-neutral-950/40'}`}
    >
      <div className="flex items-start gap-3">
        <input
          id={id}
          type="radio"
          name={name}
          value={value}
          checked={checked}
          onChange={onSelect}
          aria-describedby={`${id}-description`}
          className={`mt-1 h-4 w-4 accent-indigo-500 ${focusRing}`}
        />
        <div className="min-w-0 flex-1">
          <label htmlFor={id} className="flex cursor-pointer items-center gap-2 text-sm font-medium text-neutral-100">
            {title}
            {active && (
              <span className="rounded-full bg-emerald-900/60 px-2 py-0.5 text-xs font-medium text-emerald-300">
                Active
              </span>
            )}
          </label>
          <p id={`${id}-description`} className="mt-0.5 text-sm text-neutral-400">
            {description}
          </p>
        </div>
      </div>
      <div className="mt-3 flex items-center gap-2 pl-7">{children}</div>
    </div>
  );
}

function DueWindowsForm({ windows }: { windows: DueWindows }) {
  const api = useApi();
  const [reminders, setReminders] = useState(String(windows.reminderDays));
  const [deadlines, setDeadlines] = useState(String(windows.deadlineDays));
  const action = useAction();
  const save = useChange({
    call: (r: number, d: number) => api.SettingsAPI.SaveDueWindows(r, d),
    onSuccess: (_: void, r: number, d: number) => [
      { key: queryKeys.dueWindows, update: () => ({ reminderDays: r, deadlineDays: d }) },
    ],
    invalidate: () => [queryKeys.dueWindows],
  });
  const r = parseDays(reminders);
  const d = parseDays(deadlines);
  const valid = 'days' in r && 'days' in d;
  return (
    <Section
      title="Due windows"
      description='Controls how many days ahead items are shown as "due soon".'
    >
      <form
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          if (!('days' in r) || !('days' in d)) return;
          void action.run(async () => {
            await save(r.days, d.days);
            return 'Saved.';
          });
        }}
      >
        <div className="grid grid-cols-2 gap-4 sm:max-w-md">
          <DaysField label="Reminders" value={reminders} parsed={r} onChange={(v) => {
            setReminders(v);
            action.setOutcome(null);
          }} />
          <DaysField label="Deadlines" value={deadlines} parsed={d} onChange={(v) => {
            setDeadlines(v);
            action.setOutcome(null);
          }} />
        </div>
        <div className="mt-4 flex min-h-8 items-center gap-3">
          <Button type="submit" variant="primary" disabled={!valid || action.busy}>
            Save
          </Button>
          <Result outcome={action.outcome} />
        </div>
      </form>
    </Section>
  );
}

function DaysField({
  label,
  value,
  parsed,
  onChange,
}: {
  label: string;
  value: string;
  parsed: ReturnType<typeof parseDays>;
  onChange: (value: string) => void;
}) {
  const id = useId();
  const error = 'error' in parsed ? parsed.error : null;
  return (
    <div>
      <label htmlFor={id} className="block text-sm font-medium text-neutral-300">
        {label}
      </label>
      <div className="mt-1 flex items-center gap-2">
        <input
          id={id}
          type="number"
          inputMode="numeric"
          min={1}
          max={365}
          step={1}
          value={value}
          onChange={(e) => onChange(e.target.value)}
          aria-invalid={error ? true : undefined}
          aria-describedby={error ? `${id}-error` : undefined}
          className={`${fieldClass} w-24 ${error ? 'border-red-600' : ''}`}
        />
        <span className="text-sm text-neutral-500">days</span>
      </div>
      {error && (
        <p id={`${id}-error`} className="mt-1 text-xs text-red-400">
          {error}
        </p>
      )}
    </div>
  );
}
