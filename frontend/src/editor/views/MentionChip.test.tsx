import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { MentionChipView } from './MentionChip';
import { callsOf, drawViews } from './viewHarness';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

// Two projects; the lists answer per project.
const lists = {
  'MeetingAPI.ListByProject': (p: unknown) =>
    p === 'p1' ? [{ id: 'm1', projectId: 'p1', title: 'Kick-off (renamed)', date: '' }] : [],
  'WikiAPI.ListByProject': (p: unknown) =>
    p === 'p2' ? [{ id: 'w9', projectId: 'p2', title: 'Other project page', position: 0 }] : [],
  'ActorAPI.ListByProject': () => [{ id: 'a1', projectId: 'p1', name: 'Ada', lastName: 'Lovelace', attributes: null }],
  'TopicAPI.ListByProject': () => [{ id: 't1', projectId: 'p1', name: 'Budget', description: '', state: 'open' }],
  'DeadlineAPI.ListByProject': () => [],
  'TaskAPI.ListAll': () => [
    { id: 'k1', projectIds: ['p1'], title: 'Write report' },
    { id: 'k2', projectIds: ['p1'], title: 'Ship it', doneAt: '2026-01-02T10:00:00Z' },
    { id: 'k3', projectIds: ['p1'], title: '' },
  ],
  'ReminderAPI.ListAll': () => [
    { id: 'r1', message: 'Call back', triggerAt: '2026-05-04T09:30:00Z', dismissed: true, createdAt: '' },
  ],
  'ProjectAPI.List': () => [
    { id: 'p1', name: 'Apollo' },
    { id: 'p2', name: 'Gemini' },
  ],
};

const chip = (i: number) => screen.getByTestId(`doc-${i}`).querySelector('[data-node-view-wrapper]') as HTMLElement;

describe('mention chips', () => {
  it('show the current record and the kind’s marks, or the stored words when gone', async () => {
    const cases = [
      { name: 'meetingMention', attrs: { id: 'm1', title: 'Kick-off' }, text: '📅Kick-off (renamed)' },
      { name: 'actorMention', attrs: { id: 'a1', name: 'A.', lastName: '' }, text: '👤Ada Lovelace' },
      { name: 'topicMention', attrs: { id: 't1', name: 'Old' }, text: '💬Budget' },
      { name: 'taskMention', attrs: { id: 'k1', title: 'Report' }, text: '☐Write report' },
      { name: 'taskMention', attrs: { id: 'k2', title: 'Ship it' }, text: '☑Ship it' },
      { name: 'taskMention', attrs: { id: 'k3', title: 'Stored' }, text: '☐Untitled task' },
      { name: 'taskMention', attrs: { id: null, title: '' }, text: '☐Untitled task' },
      { name: 'reminderMention', attrs: { id: 'r1', message: 'x', triggerAt: '', dismissed: false }, text: '🔔Call back · ' },
      // Found only in another project's list: a mention copied across projects.
      { name: 'wikiMention', attrs: { id: 'w9', title: 'Copied' }, text: '📄Other project page' },
      { name: 'wikiMention', attrs: { id: 'gone', title: 'Old page' }, text: '📄Old page' },
    ];
    drawViews(
      MentionChipView,
      cases.map((c) => ({ name: c.name, attrs: c.attrs })),
      { handlers: lists },
    );
    await waitFor(() => expect(chip(9).dataset.state).toBe('missing'));
    await waitFor(() => expect(chip(8).dataset.state).toBe('found'));
    cases.forEach((c, i) => expect(chip(i).textContent, c.name).toContain(c.text));
    expect(chip(4).querySelector('.line-through')).not.toBeNull();
    expect(chip(7).querySelector('.line-through'), 'dismissed reminder').not.toBeNull();
    expect(chip(0).querySelector('.line-through')).toBeNull();
    expect(chip(9).title).toBe('Old page (deleted)');
  });

  it('read each list once for any number of chips', async () => {
    const nodes = Array.from({ length: 30 }, (_, i) => ({
      name: i % 2 ? 'meetingMention' : 'taskMention',
      attrs: { id: i % 2 ? 'm1' : 'k1', title: 't' },
    }));
    const { bridge } = drawViews(MentionChipView, nodes, { handlers: lists });
    await waitFor(() => expect(chip(29).dataset.state).toBe('found'));
    await waitFor(() => expect(chip(28).dataset.state).toBe('found'));
    expect(callsOf(bridge, 'MeetingAPI.ListByProject')).toBe(1);
    expect(callsOf(bridge, 'TaskAPI.ListAll')).toBe(1);
    expect(callsOf(bridge, 'ProjectAPI.List')).toBe(0);
  });

  it('keep the stored text, not "deleted", while the lists cannot be read', async () => {
    drawViews(MentionChipView, [{ name: 'meetingMention', attrs: { id: 'm1', title: 'Kick-off' } }], {
      handlers: { ...lists, 'MeetingAPI.ListByProject': () => Promise.reject(new Error('disk on fire')) },
    });
    await waitFor(() => expect(screen.getByText('Kick-off')).toBeTruthy());
    await new Promise((r) => setTimeout(r, 20));
    expect(chip(0).dataset.state).toBe('unknown');
    expect(chip(0).title).toBe('Kick-off');
  });

  it('report a deleted record beside the pointer for two seconds', async () => {
    const kinds = [
      ['taskMention', 'This task no longer exists'],
      ['meetingMention', 'This meeting no longer exists'],
      ['actorMention', 'This actor no longer exists'],
      ['topicMention', 'This topic no longer exists'],
      ['reminderMention', 'This reminder no longer exists'],
      ['deadlineMention', 'This deadline no longer exists'],
      ['wikiMention', 'This page no longer exists'],
    ] as const;
    drawViews(
      MentionChipView,
      kinds.map(([name]) => ({ name, attrs: { id: 'nope', title: 'T', name: 'N', message: 'M' } })),
      { handlers: lists },
    );
    for (let i = 0; i < kinds.length; i++) await waitFor(() => expect(chip(i).dataset.state).toBe('missing'));
    vi.useFakeTimers();
    for (let i = 0; i < kinds.length; i++) {
      fireEvent.click(chip(i), { clientX: 100, clientY: 50 });
      const note = screen.getByRole('status');
      expect(note.textContent).toBe(kinds[i]![1]);
      expect(note.style.left).toBe('112px');
      act(() => vi.advanceTimersByTime(1900));
      expect(screen.queryByRole('status')).not.toBeNull();
      act(() => vi.advanceTimersByTime(200));
      expect(screen.queryByRole('status')).toBeNull();
    }
  });

  it('open the record’s section and page, switching project when it is another one', async () => {
    const { nav } = drawViews(
      MentionChipView,
      [
        { name: 'wikiMention', attrs: { id: 'w9', title: 'x' } },
        { name: 'taskMention', attrs: { id: 'k1', title: 'x' } },
        { name: 'reminderMention', attrs: { id: 'r1', message: 'x' } },
      ],
      { handlers: lists },
    );
    act(() => nav.selectProject('p1'));
    await waitFor(() => expect(chip(0).dataset.state).toBe('found'));
    fireEvent.click(chip(0));
    expect(nav.getState()).toMatchObject({ selectedProjectId: 'p2', selectedSection: 'wiki', selectedPageId: 'w9' });
    await waitFor(() => expect(chip(1).dataset.state).toBe('found'));
    fireEvent.click(chip(1));
    expect(nav.getState()).toMatchObject({ selectedSection: 'tasks', selectedTaskId: 'k1' });
    await waitFor(() => expect(chip(2).dataset.state).toBe('found'));
    fireEvent.click(chip(2));
    expect(nav.getState().selectedSection).toBe('reminders');
  });
});

describe('deadline chip', () => {
  const today = new Date();
  const iso = (offset: number) => {
    const d = new Date(today.getFullYear(), today.getMonth(), today.getDate() + offset);
    return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
  };

  it('shows name, day and days left from the current record, coloured by urgency', async () => {
    drawViews(
      MentionChipView,
      [
        { name: 'deadlineMention', attrs: { id: 'd1', name: 'Old name', date: iso(30) } },
        { name: 'deadlineMention', attrs: { id: 'd2', name: 'Audit', date: iso(-2) } },
      ],
      {
        handlers: {
          ...lists,
          'DeadlineAPI.ListByProject': () => [
            { id: 'd1', projectId: 'p1', name: 'Launch', date: `${iso(1)}T00:00:00Z`, description: '', done: false },
            { id: 'd2', projectId: 'p1', name: 'Audit', date: iso(-2), description: '', done: false },
          ],
        },
      },
    );
    await waitFor(() => expect(chip(0).textContent).toContain('Launch'));
    expect(chip(0).textContent).toMatch(/^📅Launch · \d{1,2} \w{3} · Tomorrow$/);
    expect(chip(0).dataset.urgency).toBe('soon');
    expect(chip(1).textContent).toContain('2d overdue');
    expect(chip(1).dataset.urgency).toBe('overdue');
  });

  it('opens "References", lists the mentioning records and opens the chosen one', async () => {
    const refs = vi.fn((id: unknown) =>
      id === 'd1'
        ? [
            { resourceType: 'wiki', resourceId: 'w9', resourceTitle: 'Plan' },
            { resourceType: 'meeting', resourceId: 'm1', resourceTitle: 'Weekly' },
          ]
        : null,
    );
    const { nav } = drawViews(
      MentionChipView,
      [
        { name: 'deadlineMention', attrs: { id: 'd1', name: 'Launch', date: '2030-01-01' } },
        { name: 'deadlineMention', attrs: { id: 'd2', name: 'Quiet', date: '2030-01-01' } },
      ],
      {
        handlers: {
          ...lists,
          'DeadlineAPI.ListByProject': () => [
            { id: 'd1', projectId: 'p1', name: 'Launch', date: '2030-01-01', description: '', done: false },
            { id: 'd2', projectId: 'p1', name: 'Quiet', date: '2030-01-01', description: '', done: false },
          ],
          'DeadlineAPI.FindReferences': refs,
          'WikiAPI.GetByID': () => ({ id: 'w9', projectId: 'p2', title: 'Plan', position: 0 }),
        },
      },
    );
    fireEvent.click(chip(1));
    const empty = await screen.findByRole('dialog', { name: 'References' });
    await within(empty).findByText('No references found');
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();

    fireEvent.click(chip(0));
    const panel = await screen.findByRole('dialog', { name: 'References' });
    fireEvent.click(await within(panel).findByRole('button', { name: /Plan/ }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(nav.getState()).toMatchObject({ selectedProjectId: 'p2', selectedSection: 'wiki', selectedPageId: 'w9' });
  });
});
