import { QueryClient } from '@tanstack/react-query';
import { cleanup, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';

import { App } from '../App';
import { createApi } from '../api/client';
import { createFakeBridge, type FakeBridge } from '../api/fakeBridge';
import { createNavStore } from '../nav/store';
import { prefetchFirstScreen } from './firstScreen';

afterEach(cleanup);

const LOADED = { timeout: 5000 };

const projects = [
  { id: 'p1', name: 'Apollo', createdAt: '', updatedAt: '' },
  { id: 'p2', name: 'Gemini', createdAt: '', updatedAt: '' },
];

function overviewBridge(needsMigration: boolean) {
  let migrated = !needsMigration;
  return createFakeBridge({
    'MigrationAPI.NeedsMigration': () => !migrated,
    'MigrationAPI.Run': () => {
      migrated = true;
      return null;
    },
    'ProjectAPI.List': () => projects,
    'ReminderAPI.ListAllUndismissed': () => null,
    'SettingsAPI.GetDueWindows': () => ({ reminderDays: 7, deadlineDays: 7 }),
    'SettingsAPI.GetOverviewFilters': () => ({ projectFilter: 'all', resourceType: 'all' }),
    'TaskAPI.ListAll': () => [{ id: 't1', title: migrated ? 'Order fuel' : 'Old form', projectIds: ['p1'] }],
    'DeadlineAPI.ListAll': () => null,
    'ActivityAPI.ListAll': () => null,
    'TopicAPI.ListByProject': () => null,
    'ReminderAPI.ListAllByProject': () => null,
  });
}

function callsOf(bridge: FakeBridge) {
  const seen = new Map<string, number>();
  for (const c of bridge.calls) {
    const key = `${c.object}.${c.method}(${c.args.join(',')})`;
    seen.set(key, (seen.get(key) ?? 0) + 1);
  }
  return seen;
}

// As main.tsx starts: the gate's question first, then the first screen's reads, then the page.
function start(bridge: FakeBridge) {
  window.localStorage.clear();
  const queryClient = new QueryClient({ defaultOptions: { queries: { retry: false, staleTime: 30_000 } } });
  const api = createApi(bridge);
  const needsMigration = api.MigrationAPI.NeedsMigration();
  prefetchFirstScreen(queryClient, api, 'overview');
  render(
    <App
      queryClient={queryClient}
      bridge={bridge}
      navStore={createNavStore(window.localStorage)}
      needsMigration={needsMigration}
    />,
  );
}

describe('first screen reads', () => {
  it('go out before the gate has answered, and the overview asks none of them again', async () => {
    const bridge = overviewBridge(false);
    start(bridge);
    // Every read of the overview is on its way while the gate still asks.
    await waitFor(() => expect(callsOf(bridge).get('TopicAPI.ListByProject(p2)')).toBe(1), LOADED);
    expect(callsOf(bridge).get('TaskAPI.ListAll()')).toBe(1);

    await screen.findByText('Order fuel', {}, LOADED);
    await screen.findByRole('button', { name: 'Gemini' }, LOADED);
    // The gate's question went out first and was not put again.
    expect(bridge.calls[0]?.method).toBe('NeedsMigration');
    const calls = callsOf(bridge);
    for (const key of [
      'MigrationAPI.NeedsMigration()',
      'ProjectAPI.List()',
      'ReminderAPI.ListAllUndismissed()',
      'SettingsAPI.GetDueWindows()',
      'SettingsAPI.GetOverviewFilters()',
      'TaskAPI.ListAll()',
      'DeadlineAPI.ListAll()',
      'ActivityAPI.ListAll()',
      'TopicAPI.ListByProject(p1)',
      'TopicAPI.ListByProject(p2)',
      'ReminderAPI.ListAllByProject(p1)',
      'ReminderAPI.ListAllByProject(p2)',
    ]) {
      expect([key, calls.get(key)]).toEqual([key, 1]);
    }
  });

  it('read before a migration are dropped and read again after it', async () => {
    const bridge = overviewBridge(true);
    start(bridge);
    await waitFor(() => expect(callsOf(bridge).get('TaskAPI.ListAll()')).toBe(1), LOADED);
    await waitFor(() => expect(bridge.listenerCount('migration:done')).toBe(1), LOADED);
    await waitFor(() => expect(callsOf(bridge).get('MigrationAPI.Run()')).toBe(1), LOADED);
    bridge.emit('migration:done', null);
    await screen.findByText('Order fuel', {}, LOADED);
    expect(screen.queryByText('Old form')).toBeNull();
    expect(callsOf(bridge).get('TaskAPI.ListAll()')).toBe(2);
    expect(callsOf(bridge).get('MigrationAPI.NeedsMigration()')).toBe(1);
  });
});
