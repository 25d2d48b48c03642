// The projects screen over a fake bridge: what the cache shows while a change is in flight and
// after it failed.
import { QueryClientProvider } from '@tanstack/react-query';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';

import { ApiProvider } from '../../api/ApiProvider';
import type { Bridge } from '../../api/bridge';
import { createQueryClient } from '../../cache/queryClient';
import { NavigationProvider } from '../../nav/NavigationProvider';
import { createNavStore, type NavStore } from '../../nav/store';
import { ShellProvider } from '../../shell/shellContext';
import ProjectsScreen from './ProjectsScreen';

afterEach(cleanup);

interface Pending {
  method: string;
  args: readonly unknown[];
  resolve: (v: unknown) => void;
  reject: (e: Error) => void;
}

// Answers List at once and holds every change until the test settles it.
function fakeBridge(projects: { id: string; name: string }[]) {
  const pending: Pending[] = [];
  const bridge: Bridge = {
    kind: 'browser',
    call: (object, method, args = []) => {
      if (object === 'ProjectAPI' && method === 'List') return Promise.resolve(projects);
      return new Promise((resolve, reject) => pending.push({ method: `${object}.${method}`, args, resolve, reject }));
    },
    on: () => () => {},
    reloadPage: () => {},
  };
  return { bridge, pending };
}

function renderScreen(bridge: Bridge, store: NavStore = createNavStore()) {
  render(
    <ApiProvider bridge={bridge}>
      <QueryClientProvider client={createQueryClient()}>
        <NavigationProvider store={store}>
          <ShellProvider>
            <ProjectsScreen />
          </ShellProvider>
        </NavigationProvider>
      </QueryClientProvider>
    </ApiProvider>,
  );
  return store;
}

const names = () => screen.queryAllByTestId('project-name').map((n) => n.textContent);

const project = (id: string, name: string) => ({ id, name, createdAt: '', updatedAt: '' });

describe('ProjectsScreen', () => {
  it('shows a rename at once and puts the old name back when it fails', async () => {
    const { bridge, pending } = fakeBridge([project('a', 'Alpha'), project('b', 'Beta')]);
    renderScreen(bridge);
    await screen.findByText('Alpha');

    const card = screen.getAllByTestId('project-card')[0]!;
    fireEvent.click(within(card).getByRole('button', { name: 'Rename' }));
    const field = screen.getByRole('textbox', { name: 'Project name' });
    fireEvent.change(field, { target: { value: '  Apex ' } });
    fireEvent.keyDown(field, { key: 'Enter' });

    await screen.findByText('Apex');
    expect(pending.map((p) => [p.method, p.args])).toEqual([['ProjectAPI.Rename', ['a', '  Apex ']]]);
    await act(async () => pending[0]!.reject(new Error('disk full')));
    expect(await screen.findByRole('alert')).toHaveProperty('textContent', 'disk full');
    expect(names()).toEqual(['Alpha', 'Beta']);
  });

  it('removes a deleted card at once and keeps it out when the delete succeeds', async () => {
    const { bridge, pending } = fakeBridge([project('a', 'Alpha'), project('b', 'Beta')]);
    renderScreen(bridge);
    await screen.findByText('Beta');
    const card = screen.getAllByTestId('project-card')[1]!;
    fireEvent.click(within(card).getByRole('button', { name: 'Delete project' }));
    const dialog = screen.getByRole('alertdialog');
    expect(within(dialog).getByRole('heading').textContent).toBe('Delete “Beta”?');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Delete' }));

    // Gone before the back end has answered.
    await waitFor(() => expect(names()).toEqual(['Alpha']));
    expect(pending.map((p) => [p.method, p.args])).toEqual([['ProjectAPI.Delete', ['b']]]);
    await act(async () => pending[0]!.resolve(null));
    expect(names()).toEqual(['Alpha']);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('creates a project from the trimmed name and selects it; a blank name calls nothing', async () => {
    const { bridge, pending } = fakeBridge([]);
    const store = renderScreen(bridge);
    await act(async () => {});

    fireEvent.click(screen.getByRole('button', { name: 'New project' }));
    fireEvent.change(screen.getByRole('textbox', { name: 'Name' }), { target: { value: '   ' } });
    fireEvent.keyDown(screen.getByRole('textbox', { name: 'Name' }), { key: 'Enter' });
    expect(pending).toEqual([]);

    fireEvent.click(screen.getByRole('button', { name: 'New project' }));
    fireEvent.change(screen.getByRole('textbox', { name: 'Name' }), { target: { value: ' Nova ' } });
    fireEvent.blur(screen.getByRole('textbox', { name: 'Name' }));
    expect(pending.map((p) => [p.method, p.args])).toEqual([['ProjectAPI.Create', ['Nova']]]);
    await act(async () => pending[0]!.resolve(project('n', 'Nova')));
    expect(store.getState().selectedProjectId).toBe('n');
    expect(names()).toEqual(['Nova']);
  });
});
