// Seeding the sample projects and erasing everything. Both change data under every screen, so
// both drop the whole cache afterwards.
import { useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';

import { useApi } from '../../api/ApiProvider';
import { useChange } from '../../cache/change';
import { useNavigation } from '../../nav/NavigationProvider';
import { Button } from '../../ui/Button';
import { settingsMemory } from './memory';
import { Result, Section, TabHeading, useAction, useSettingsInfo } from './parts';

export function DataTab() {
  return (
    <div className="space-y-5">
      <TabHeading>Data</TabHeading>
      <SeedDemo />
      <Purge />
    </div>
  );
}

function SeedDemo() {
  const api = useApi();
  const client = useQueryClient();
  const action = useAction();
  const seed = useChange({ call: () => api.SettingsAPI.SeedDemo() });
  return (
    <Section title="Bootstrap">
      <h4 className="text-sm font-medium text-neutral-200">Seed demo project</h4>
      <p className="mt-1 text-sm text-neutral-400">
        Adds two sample projects that belong together — a mobile app in development and its
        marketing launch — with wiki pages, meeting notes, tasks, deadlines, reminders, actors and
        topics with discussion threads to explore. Nothing you already have is removed.
      </p>
      <div className="mt-3 flex min-h-8 items-center gap-3">
        <Button
          variant="primary"
          disabled={action.busy}
          onClick={() =>
            action.run(async () => {
              await seed();
              // Every list may have changed: drop all cached results; shown ones load again.
              await client.resetQueries();
              return 'Demo project seeded!';
            })
          }
        >
          Seed Demo Project
        </Button>
        <Result outcome={action.outcome} />
      </div>
    </Section>
  );
}

const PURGED = 'purged';
const DONE = 'All data erased.';

function Purge() {
  const api = useApi();
  const client = useQueryClient();
  const nav = useNavigation();
  const info = useSettingsInfo();
  const action = useAction(PURGED);
  const [armed, setArmed] = useState(false);
  const purge = useChange({ call: () => api.SettingsAPI.PurgeAll() });
  const storage = info.data?.currentStorage === 'sqlite' ? 'SQLite' : 'JSON files';
  return (
    <Section
      tone="danger"
      title="Purge all data"
      description={`Permanently erases every project, page, task, and note (${storage}). Cannot be undone.`}
    >
      <div className="flex min-h-8 flex-wrap items-center gap-3">
        {armed ? (
          <>
            <p className="text-sm font-medium text-red-300">Are you sure? Click again to confirm.</p>
            <Button
              variant="danger"
              disabled={action.busy}
              autoFocus
              onClick={() =>
                action.run(async () => {
                  await purge();
                  setArmed(false);
                  // Closing the project may draw this screen anew: the result is left for that
                  // drawing, and taken back below if this one is still shown. History stays as
                  // it is (its entries close themselves once the empty project list has loaded).
                  settingsMemory.leave(PURGED, DONE);
                  nav.clearSelection();
                  await client.resetQueries();
                  await new Promise((resolve) => setTimeout(resolve, 0));
                  if (action.mounted.current) settingsMemory.take(PURGED);
                  return DONE;
                })
              }
            >
              Confirm Purge
            </Button>
            <Button disabled={action.busy} onClick={() => setArmed(false)}>
              Cancel
            </Button>
          </>
        ) : (
          <Button
            variant="danger"
            disabled={action.busy}
            onClick={() => {
              setArmed(true);
              action.setOutcome(null);
            }}
          >
            Purge All Data
          </Button>
        )}
        <Result outcome={action.outcome} />
      </div>
    </Section>
  );
}
