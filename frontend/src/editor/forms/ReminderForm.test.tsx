import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';

import { ApiProvider } from '../../api/ApiProvider';
import { createFakeBridge, type FakeHandler } from '../../api/fakeBridge';
import { ReminderForm } from './ReminderForm';

afterEach(cleanup);

function setup(create: FakeHandler) {
  const bridge = createFakeBridge({ 'ReminderAPI.Create': create });
  const onCreated = vi.fn();
  const onClose = vi.fn();
  render(
    <ApiProvider bridge={bridge}>
      <QueryClientProvider client={new QueryClient()}>
        <ReminderForm
          projectId="p1"
          nodeId="n1"
          contextId="w1"
          contextType="wiki"
          onCreated={onCreated}
          onClose={onClose}
        />
      </QueryClientProvider>
    </ApiProvider>,
  );
  fireEvent.change(screen.getByLabelText('When'), { target: { value: '2026-03-01T09:30' } });
  fireEvent.change(screen.getByLabelText('Message (optional)'), { target: { value: '  Call Bob ' } });
  fireEvent.click(screen.getByRole('button', { name: 'Set reminder' }));
  return { bridge, onCreated, onClose };
}

it('creates the reminder for the block with the local time sent as RFC 3339 UTC', async () => {
  const { bridge, onCreated } = setup((...args) => ({ id: 'r1', message: args[4], triggerAt: args[5], dismissed: false }));
  await waitFor(() => expect(onCreated).toHaveBeenCalled());
  const args = bridge.calls[0]?.args ?? [];
  expect(args.slice(0, 5)).toEqual(['p1', 'n1', 'w1', 'wiki', 'Call Bob']);
  expect(args[5]).toMatch(/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z$/);
  expect(Date.parse(String(args[5]))).toBe(new Date(2026, 2, 1, 9, 30).getTime());
  expect(onCreated.mock.calls[0]?.[0]).toMatchObject({ id: 'r1', message: 'Call Bob' });
});

it('keeps the form open with the failure message when saving fails', async () => {
  const { onCreated, onClose } = setup(() => Promise.reject(new Error('disk full')));
  expect((await screen.findByRole('alert')).textContent).toBe('Failed to save reminder. Please try again.');
  expect(onCreated).not.toHaveBeenCalled();
  expect(onClose).not.toHaveBeenCalled();
  expect((screen.getByLabelText('Message (optional)') as HTMLInputElement).value).toBe('  Call Bob ');
});
