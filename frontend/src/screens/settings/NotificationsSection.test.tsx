import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';

import { ApiProvider } from '../../api/ApiProvider';
import { createFakeBridge } from '../../api/fakeBridge';
import { NotificationsSection } from './NotificationsSection';

afterEach(cleanup);

function setup(stored: boolean, fail = false) {
  let value = stored;
  const bridge = createFakeBridge({
    'SettingsAPI.GetDesktopNotifications': () => value,
    'SettingsAPI.SetDesktopNotifications': (on) => {
      if (fail) return Promise.reject(new Error('open settings.json: permission denied'));
      value = on as boolean;
      return null;
    },
  });
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <ApiProvider bridge={bridge}>
      <QueryClientProvider client={client}>
        <NotificationsSection />
      </QueryClientProvider>
    </ApiProvider>,
  );
  return { bridge, stored: () => value };
}

describe('desktop notifications switch', () => {
  it('shows the stored value and saves each toggle', async () => {
    const { bridge, stored } = setup(true);
    const toggle = await screen.findByRole('switch', { name: 'Desktop notifications' });
    expect(toggle.getAttribute('aria-checked')).toBe('true');

    fireEvent.click(toggle);
    expect(await screen.findByText('Saved.')).toBeTruthy();
    expect(stored()).toBe(false);
    expect(toggle.getAttribute('aria-checked')).toBe('false');

    fireEvent.click(toggle);
    await waitFor(() => expect(stored()).toBe(true));
    const sets = bridge.calls.filter((c) => c.method === 'SetDesktopNotifications');
    expect(sets.map((c) => c.args)).toEqual([[false], [true]]);
  });

  it('puts the switch back and shows the error when saving fails', async () => {
    setup(true, true);
    const toggle = await screen.findByRole('switch', { name: 'Desktop notifications' });
    fireEvent.click(toggle);
    expect((await screen.findByRole('alert')).textContent).toContain('permission denied');
    await waitFor(() => expect(toggle.getAttribute('aria-checked')).toBe('true'));
  });
});
