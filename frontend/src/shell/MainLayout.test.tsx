import { QueryClient } from '@tanstack/react-query';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { App } from '../App';
import { createFakeBridge, type FakeHandler } from '../api/fakeBridge';
import { createNavStore, NAV_STORAGE_KEY } from '../nav/store';

// The palette's code is loaded on first use; on a loaded machine that takes longer than a second.
const PALETTE_LOADED = { timeout: 5000 };

afterEach(cleanup);

// The home view fails to draw while `fails` is set, to exercise the error fallback; otherwise it
// publishes a header action and a search box, as real views do.
const homeState = vi.hoisted(() => ({ fails: false, clicks: 0 }));
vi.mock('../screens/home/ProjectHome', async () => {
  const { useMemo } = await import('react');
  const { useHeaderActions, useHeaderSearch } = await import('./headerContext');
  return {
    default: function ProjectHome() {
      if (homeState.fails) throw new Error('home exploded');
      const actions = useMemo(
        () => [{ id: 'edit', label: 'Edit description', primary: true, onClick: () => homeState.clicks++ }],
        [],
      );
      useHeaderActions(actions);
      const text = useHeaderSearch('Find in project…');
      return <p>home view{text && `: ${text}`}</p>;
    },
  };
});

const projects = [
  { id: 'p1', name: 'Apollo', createdAt: '', updatedAt: '' },
  { id: 'p2', name: 'Gemini', createdAt: '', updatedAt: '' },
];

function reminder(id: string, triggerAt: string, dismissed = false) {
  return { id, message: id, triggerAt, dismissed, createdAt: '' };
}

async function setup(extra: Record<string, FakeHandler> = {}, stored?: object) {
  const storage = window.localStorage;
  storage.clear();
  if (stored) storage.setItem(NAV_STORAGE_KEY, JSON.stringify(stored));
  const navStore = createNavStore(storage);
  const bridge = createFakeBridge({
    'MigrationAPI.NeedsMigration': () => false,
    'ProjectAPI.List': () => projects,
    'ReminderAPI.ListAllUndismissed': () => null,
    'WikiAPI.GetByID': (id) =>
      id === 'w1' ? { id: 'w1', projectId: 'p1', title: 'Launch plan', position: 0 } : Promise.reject(new Error('not found')),
    'WikiAPI.ListByProject': (pid) =>
      pid === 'p1' ? [{ id: 'w1', projectId: 'p1', title: 'Launch plan', position: 0 }] : null,
    'MeetingAPI.ListByProject': () => null,
    'DeadlineAPI.ListAll': () => null,
    'TaskAPI.ListAll': () => [{ id: 't1', title: 'Order fuel', projectIds: [] }],
    ...extra,
  });
  const queryClient = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(<App queryClient={queryClient} bridge={bridge} navStore={navStore} />);
  // The gate asks first; the frame follows.
  await screen.findByRole('navigation', { name: 'Sections' });
  return { bridge, navStore, queryClient };
}

describe('main layout', () => {
  it('closes a stored project that no longer exists once the projects list has loaded', async () => {
    const { navStore } = await setup({}, { selectedProjectId: 'gone', selectedSection: 'wiki' });
    await screen.findByRole('tab', { name: /Apollo/ });
    await waitFor(() => expect(navStore.getState().selectedProjectId).toBeNull());
    expect(navStore.getState().selectedSection).toBe('overview');
  });

  it.each([
    [3, '3'],
    [9, '9'],
    [12, '9+'],
  ])('shows %i overdue reminders on the bell as "%s"', async (overdue, text) => {
    const past = Array.from({ length: overdue }, (_, i) => reminder(`r${i}`, '2020-01-01T09:00:00Z'));
    const list = [...past, reminder('future', '2999-01-01T00:00:00Z')];
    await setup({ 'ReminderAPI.ListAllUndismissed': () => list });
    const bell = screen.getByTitle('Reminders');
    await waitFor(() => expect(within(bell).getByTestId('overdue-count').textContent).toBe(text));
  });

  it('shows no count without overdue reminders and opens the Reminders section', async () => {
    const { navStore } = await setup({
      'ReminderAPI.ListAllUndismissed': () => [reminder('later', '2999-01-01T00:00:00Z')],
      'ReminderAPI.ListAll': () => null,
    });
    await screen.findByRole('tab', { name: /Apollo/ });
    expect(screen.queryByTestId('overdue-count')).toBeNull();
    fireEvent.click(screen.getByTitle('Reminders'));
    expect(navStore.getState().selectedSection).toBe('reminders');
    expect(await screen.findByRole('heading', { name: 'Reminders' })).toBeTruthy();
  });

  it('draws breadcrumbs of project, section and open page; all but the last lead somewhere', async () => {
    const { navStore } = await setup({}, { selectedProjectId: 'p1', selectedSection: 'wiki', selectedPageId: 'w1' });
    const crumbs = await screen.findByRole('navigation', { name: 'Breadcrumbs' });
    await within(crumbs).findByText('Launch plan');
    expect(within(crumbs).getAllByRole('listitem').map((li) => li.textContent)).toEqual([
      'Apollo',
      'Wiki',
      'Launch plan',
    ]);
    expect(within(crumbs).getAllByRole('button').map((b) => b.textContent)).toEqual(['Apollo', 'Wiki']);

    fireEvent.click(within(crumbs).getByRole('button', { name: 'Wiki' }));
    expect(navStore.getState().selectedPageId).toBeNull();
    fireEvent.click(within(crumbs).getByRole('button', { name: 'Apollo' }));
    expect(navStore.getState().selectedSection).toBe('home');
    // On the home section the project name alone is the last crumb.
    await waitFor(() =>
      expect(within(crumbs).getAllByRole('listitem').map((li) => li.textContent)).toEqual(['Apollo']),
    );
  });

  it('shows the dock entries for the current selection, the active one marked', async () => {
    const { navStore } = await setup();
    // The project tabs draw once the projects list has answered.
    await screen.findByRole('tab', { name: /Gemini/ });
    const dock = screen.getByRole('navigation', { name: 'Sections' });
    const labels = () => within(dock).getAllByRole('button').map((b) => b.textContent);
    expect(labels()).toEqual(['Projects', 'Overview', 'Tasks', 'Reminders', 'Settings']);
    act(() => navStore.selectProject('p2'));
    // The overview below the dock may still be drawing its own reads on a loaded machine.
    await waitFor(() =>
      expect(labels()).toEqual([
        'Overview', 'Tasks', 'Reminders', 'Home', 'Wiki', 'Meetings', 'Topics', 'Actors', 'Deadlines', 'Settings',
      ]),
    );
    expect(within(dock).getByRole('button', { current: 'page' }).textContent).toBe('Home');
    expect(screen.getByRole('button', { name: 'Close Gemini' })).toBeTruthy();
    expect(screen.getByRole('tab', { name: /Gemini/ }).getAttribute('aria-selected')).toBe('true');
  });

  it('replaces a view that fails to draw by the fallback, and "Try again" draws it again', async () => {
    homeState.fails = true;
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await setup({}, { selectedProjectId: 'p1', selectedSection: 'home' });
    expect(await screen.findByText('Something went wrong')).toBeTruthy();
    expect(screen.getByText('home exploded')).toBeTruthy();
    // The frame around the view still works.
    expect(screen.getByRole('navigation', { name: 'Sections' })).toBeTruthy();
    homeState.fails = false;
    fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    expect(await screen.findByText('home view')).toBeTruthy();
  });

  it("shows the view's header actions and search box while the view is shown", async () => {
    const { navStore } = await setup({}, { selectedProjectId: 'p1', selectedSection: 'home' });
    const header = screen.getByRole('banner');
    fireEvent.click(await within(header).findByRole('button', { name: 'Edit description' }));
    expect(homeState.clicks).toBe(1);
    fireEvent.change(within(header).getByPlaceholderText('Find in project…'), { target: { value: 'budget' } });
    expect(await screen.findByText('home view: budget')).toBeTruthy();
    act(() => navStore.selectSection('wiki'));
    await waitFor(() => expect(within(header).queryByRole('button', { name: 'Edit description' })).toBeNull());
    expect(within(header).queryByRole('searchbox')).toBeNull();
  });

  it('walks the history with Alt+Left and Alt+Right and the Back and Forward buttons', async () => {
    const { navStore } = await setup();
    const back = screen.getByRole('button', { name: 'Back' }) as HTMLButtonElement;
    const forward = screen.getByRole('button', { name: 'Forward' }) as HTMLButtonElement;
    expect([back.disabled, forward.disabled]).toEqual([true, true]);
    fireEvent.click(await screen.findByRole('tab', { name: /Apollo/ }));
    fireEvent.click(screen.getByRole('tab', { name: /Gemini/ }));
    fireEvent.keyDown(window, { key: 'ArrowLeft', altKey: true });
    expect(navStore.getState().selectedProjectId).toBe('p1');
    expect([back.disabled, forward.disabled]).toEqual([false, false]);
    fireEvent.keyDown(window, { key: 'ArrowRight', altKey: true });
    expect(navStore.getState().selectedProjectId).toBe('p2');
    fireEvent.click(back);
    fireEvent.click(back);
    expect(navStore.getState().selectedProjectId).toBeNull();
    expect(back.disabled).toBe(true);
  });

  it('opens the palette with Ctrl+K, finds a wiki page and opens it', async () => {
    const { navStore } = await setup();
    await screen.findByRole('tab', { name: /Apollo/ });
    fireEvent.keyDown(window, { key: 'k', ctrlKey: true });
    const dialog = await screen.findByRole('dialog', { name: 'Command palette' }, PALETTE_LOADED);
    const field = within(dialog).getByPlaceholderText('Search projects, pages, meetings, tasks…');
    await within(dialog).findByText('Launch plan');
    fireEvent.change(field, { target: { value: 'zzzz' } });
    // "Searching…" while the search inside content is asked, then "No results".
    expect(within(dialog).getByRole('status').textContent).toBe('Searching…');
    expect(await within(dialog).findByText('No results')).toBeTruthy();
    fireEvent.change(field, { target: { value: 'lnch' } });
    const options = within(dialog).getAllByRole('option');
    expect(options.map((o) => o.textContent)).toEqual(['Launch planApollo']);
    expect(options[0]?.getAttribute('aria-selected')).toBe('true');
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(screen.queryByRole('dialog')).toBeNull();
    const s = navStore.getState();
    expect([s.selectedProjectId, s.selectedSection, s.selectedPageId]).toEqual(['p1', 'wiki', 'w1']);
    // The jump is one step: Back returns to where the palette was opened.
    fireEvent.click(screen.getByRole('button', { name: 'Back' }));
    expect(navStore.getState().selectedProjectId).toBeNull();
    expect(navStore.getState().selectedSection).toBe('overview');
  });

  it('moves through the palette with the arrows, opens a task, and closes on Escape', async () => {
    const { navStore } = await setup({ 'TaskAPI.ListAll': () => [{ id: 't1', title: 'Order fuel', projectIds: [] }, { id: 't2', title: 'Order food', projectIds: [] }] });
    fireEvent.keyDown(window, { key: 'k', metaKey: true });
    const dialog = await screen.findByRole('dialog', {}, PALETTE_LOADED);
    const field = within(dialog).getByRole('combobox');
    fireEvent.change(field, { target: { value: 'task order' } });
    await within(dialog).findByText('Order food');
    fireEvent.keyDown(field, { key: 'ArrowDown' });
    const selected = within(dialog).getAllByRole('option', { selected: true });
    expect(selected.map((o) => o.textContent)).toEqual(['Order food']);
    fireEvent.keyDown(field, { key: 'Enter' });
    expect([navStore.getState().selectedSection, navStore.getState().selectedTaskId]).toEqual(['tasks', 't2']);

    fireEvent.keyDown(window, { key: 'k', ctrlKey: true });
    await screen.findByRole('dialog', {}, PALETTE_LOADED);
    fireEvent.keyDown(screen.getByRole('combobox'), { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
