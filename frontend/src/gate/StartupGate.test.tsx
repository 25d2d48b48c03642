import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';

import { ApiProvider } from '../api/ApiProvider';
import { createFakeBridge, type FakeBridge } from '../api/fakeBridge';
import { StartupGate } from './StartupGate';

afterEach(cleanup);

// The gate answers after a bridge round trip; on a loaded machine that can take longer than the
// default second.
const LOADED = { timeout: 5000 };

const MIGRATION_EVENTS = [
  'migration:start',
  'migration:backed-up',
  'migration:progress',
  'migration:done',
  'migration:rolled-back',
  'migration:error',
];

function renderGate(bridge: FakeBridge) {
  return render(
    <ApiProvider bridge={bridge}>
      <StartupGate>
        <p>main layout</p>
      </StartupGate>
    </ApiProvider>,
  );
}

function runs(bridge: FakeBridge) {
  return bridge.calls.filter((c) => c.method === 'Run').length;
}

// A bridge whose data needs migrating; Run stays pending unless the test says otherwise.
function migratingBridge(run: () => Promise<unknown> = () => new Promise(() => {})) {
  return createFakeBridge({ 'MigrationAPI.NeedsMigration': () => true, 'MigrationAPI.Run': run });
}

// The migration screen is up and listening: its listeners are added in an effect that can run a
// moment after the first paint, and an event sent before that would find nobody.
async function screenListening(bridge: FakeBridge) {
  await screen.findByText('Checking your data…', {}, LOADED);
  await waitFor(() => expect(bridge.listenerCount('migration:error')).toBe(1), LOADED);
}

describe('start-up gate', () => {
  it.each([
    ['answers false', () => false],
    [
      'fails',
      () => {
        throw new Error('boom');
      },
    ],
  ])('shows the main layout at once when NeedsMigration %s', async (_, needs) => {
    const bridge = createFakeBridge({ 'MigrationAPI.NeedsMigration': needs });
    renderGate(bridge);
    expect(await screen.findByText('main layout', {}, LOADED)).toBeTruthy();
    expect(screen.queryByText('Checking your data…')).toBeNull();
    expect(runs(bridge)).toBe(0);
    expect(MIGRATION_EVENTS.map((e) => bridge.listenerCount(e))).toEqual([0, 0, 0, 0, 0, 0]);
  });

  it('walks the run from checking through backup and steps to done, then the main layout', async () => {
    const bridge = migratingBridge();
    renderGate(bridge);
    await screenListening(bridge);
    expect(runs(bridge)).toBe(1);
    expect(MIGRATION_EVENTS.map((e) => bridge.listenerCount(e))).toEqual([1, 1, 1, 1, 1, 1]);

    act(() => bridge.emit('migration:start', null));
    expect(screen.getByText('Checking your data…')).toBeTruthy();
    act(() => bridge.emit('migration:backed-up', '/data/_backup/backup-20260101-000000.zip'));
    expect(screen.getByText('Backing up your data…')).toBeTruthy();
    act(() =>
      bridge.emit('migration:progress', { stepIndex: 2, stepCount: 4, version: 6, description: 'Move topics' }),
    );
    expect(screen.getByText('Updating data format (2 of 4)')).toBeTruthy();
    expect(screen.getByText('Move topics')).toBeTruthy();

    act(() => bridge.emit('migration:done', 8));
    expect(screen.getByText('Your data store has been migrated to the latest version.')).toBeTruthy();
    expect(screen.queryByText('main layout')).toBeNull();
    await waitFor(() => expect(screen.getByText('main layout')).toBeTruthy(), { timeout: 3000 });
    // The screen stops listening once it is gone (its clean-up may run just after the paint),
    // and the run was started only once.
    await waitFor(() => expect(MIGRATION_EVENTS.map((e) => bridge.listenerCount(e))).toEqual([0, 0, 0, 0, 0, 0]));
    expect(runs(bridge)).toBe(1);
  });

  it.each([
    ['its message', 'migration failed: x — data restored from backup at /b.zip', 'migration failed: x — data restored from backup at /b.zip'],
    ['no message', null, 'Migration failed; your data was restored.'],
  ])('after a rollback with %s it offers "Continue" to the main layout', async (_, message, shown) => {
    const bridge = migratingBridge();
    renderGate(bridge);
    await screenListening(bridge);
    act(() => bridge.emit('migration:rolled-back', message));
    expect(screen.getByText('Migration could not complete.')).toBeTruthy();
    expect(screen.getByText(shown)).toBeTruthy();
    expect(screen.getByText('Your data was not changed — nothing was lost.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Continue' }));
    expect(screen.getByText('main layout')).toBeTruthy();
  });

  it('names the preserved backup after an error only when a backup was announced', async () => {
    const withBackup = migratingBridge();
    const { unmount } = renderGate(withBackup);
    await screenListening(withBackup);
    act(() => {
      withBackup.emit('migration:backed-up', '/home/u/data/_backup/backup-1.zip');
      withBackup.emit('migration:progress', { stepIndex: 1, stepCount: 4, version: 5, description: 'd' });
      withBackup.emit('migration:error', 'migration failed (a) and rollback failed (b) — backup preserved at /x');
    });
    expect(screen.getByText('Migration failed.')).toBeTruthy();
    expect(screen.getByText('migration failed (a) and rollback failed (b) — backup preserved at /x')).toBeTruthy();
    expect(screen.getByText('A backup of your data was preserved before this ran.')).toBeTruthy();
    expect(screen.getByText('/home/u/data/_backup/backup-1.zip')).toBeTruthy();
    expect(screen.queryByRole('button')).toBeNull();
    unmount();

    // The backup itself failed (or the back end takes none): the run's rejection is the error.
    const noBackup = migratingBridge(async () => {
      throw new Error('backup: disk full');
    });
    renderGate(noBackup);
    expect(await screen.findByText('backup: disk full', {}, LOADED)).toBeTruthy();
    act(() => noBackup.emit('migration:error', ''));
    expect(screen.getByText('Migration failed.')).toBeTruthy();
    expect(screen.getByText('Migration failed and could not be rolled back.')).toBeTruthy();
    expect(screen.queryByText('A backup of your data was preserved before this ran.')).toBeNull();
  });
});
