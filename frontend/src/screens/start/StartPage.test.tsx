import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { App } from '../../App';
import type { Bridge, EventHandler } from '../../api/bridge';
import { createQueryClient } from '../../cache/queryClient';

// The page runs against a fake bridge handed in through the provider: each bound method answers
// from this table, an Error value standing for a failure.
const answers = new Map<string, unknown>();
const calls: string[] = [];
const handlers = new Map<string, Set<EventHandler>>();

const fakeBridge: Bridge = {
  kind: 'desktop',
  async call(object, method) {
    calls.push(`${object}.${method}`);
    const answer = answers.get(`${object}.${method}`);
    if (answer instanceof Error) throw answer;
    return answer ?? null;
  },
  on(event, handler) {
    const set = handlers.get(event) ?? new Set<EventHandler>();
    handlers.set(event, set);
    set.add(handler);
    return () => set.delete(handler);
  },
  reloadPage() {},
};

function emit(event: string, payload: unknown) {
  for (const handler of handlers.get(event) ?? []) handler(payload);
}

beforeEach(() => answers.clear());
afterEach(cleanup);

function renderApp() {
  const queryClient = createQueryClient();
  // No retry delay in tests: a failed read is retried once at once.
  queryClient.setDefaultOptions({ queries: { ...queryClient.getDefaultOptions().queries, retryDelay: 0 } });
  return render(<App queryClient={queryClient} bridge={fakeBridge} />);
}

describe('start page', () => {
  it('shows the empty state and counts when the back end has nothing', async () => {
    answers.set('MigrationAPI.NeedsMigration', false);
    answers.set('NodeAPI.GetDefinitions', [
      { type: 'urn:lh:node:a', label: 'A', icon: 'box' },
      { type: 'urn:lh:node:b', label: 'B', icon: 'box' },
    ]);
    renderApp();
    expect(await screen.findByText('No projects yet')).toBeTruthy();
    await waitFor(() => expect(screen.getByTestId('node-definition-count').textContent).toBe('2'));
    await waitFor(() => expect(screen.getByTestId('pending-reminder-count').textContent).toBe('0'));
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('lists projects with their badges and shows the migration notice', async () => {
    answers.set('MigrationAPI.NeedsMigration', true);
    answers.set('ProjectAPI.List', [
      { id: 'p1', name: ' alpha', createdAt: '', updatedAt: '' },
      { id: 'p2', name: 'Beta', createdAt: '', updatedAt: '' },
    ]);
    renderApp();
    expect(await screen.findByText('alpha')).toBeTruthy();
    expect(screen.getByText('Beta')).toBeTruthy();
    expect(screen.getByText('A')).toBeTruthy();
    expect((await screen.findByRole('status')).textContent).toContain('migrated');
  });

  it('treats a failed migration check as nothing to migrate', async () => {
    answers.set('MigrationAPI.NeedsMigration', new Error('settings unreadable'));
    renderApp();
    expect(await screen.findByText('No projects yet')).toBeTruthy();
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('shows a failed project list with the back end message', async () => {
    answers.set('ProjectAPI.List', new Error('permission denied'));
    renderApp();
    expect(await screen.findByText('permission denied')).toBeTruthy();
  });

  it('reloads the pending reminders when one falls due', async () => {
    renderApp();
    const counter = await screen.findByTestId('pending-reminder-count');
    await waitFor(() => expect(counter.textContent).toBe('0'));

    answers.set('ReminderAPI.ListPending', [
      { id: 'r1', message: 'call', triggerAt: '2020-01-01T00:00:00Z', dismissed: false, createdAt: '' },
    ]);
    act(() => emit('reminder:due', { id: 'r1' }));
    await waitFor(() => expect(counter.textContent).toBe('1'));
  });

  it('reloads the pending reminders once for a burst of due events', async () => {
    renderApp();
    const counter = await screen.findByTestId('pending-reminder-count');
    await waitFor(() => expect(counter.textContent).toBe('0'));
    const before = calls.filter((c) => c === 'ReminderAPI.ListPending').length;

    const due = Array.from({ length: 300 }, (_, i) => ({
      id: `r${i}`,
      message: 'm',
      triggerAt: '2020-01-01T00:00:00Z',
      dismissed: false,
      createdAt: '',
    }));
    answers.set('ReminderAPI.ListPending', due);
    act(() => {
      for (const reminder of due) emit('reminder:due', reminder);
    });
    await waitFor(() => expect(counter.textContent).toBe('300'));
    // Let any further reload that a per-event invalidation would have queued run first.
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect(calls.filter((c) => c === 'ReminderAPI.ListPending').length - before).toBe(1);
  });
});
