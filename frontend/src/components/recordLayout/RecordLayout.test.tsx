import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { ACTOR_PANEL, clampWidth, loadWidth, matchesSearch, MEETING_PANEL, THREAD_PANEL } from './panelWidth';
import { Splitter } from './Splitter';

vi.mock('../../shell/headerContext', () => ({ useHeaderActions: () => undefined }));
const { RecordLayout } = await import('./RecordLayout');

describe('list column width', () => {
  beforeEach(() => localStorage.clear());
  afterEach(cleanup);

  it.each([
    ['below the minimum', 120, 1200, 200],
    ['within the limits', 300, 1200, 300],
    ['taking the record\'s room', 1000, 1200, 860],
    ['on a screen too narrow for both', 400, 450, 200],
    ['not a number', Number.NaN, 1200, 240],
  ])('%s', (_name, wanted, container, shown) => {
    expect(clampWidth(wanted, ACTOR_PANEL, container)).toBe(shown);
  });

  it.each([
    ['past its fixed maximum', 900, 1400, 720],
    ['in a window that leaves less room', 650, 600, 520],
    ['below the minimum', 200, 1400, 320],
    ['in a window narrower than the minimum', 500, 300, 320],
  ])('thread panel %s', (_name, wanted, windowWidth, shown) => {
    expect(clampWidth(wanted, THREAD_PANEL, windowWidth)).toBe(shown);
  });

  it('a splitter left of its panel widens it when moved left, by drag or keys', () => {
    const moves: number[] = [];
    const commits: number[] = [];
    render(
      <Splitter label="Resize" width={420} min={320} max={720} grow={-1} onMove={(w) => moves.push(w)} onCommit={(w) => commits.push(w)} />,
    );
    const splitter = screen.getByRole('separator');
    fireEvent.keyDown(splitter, { key: 'ArrowLeft' });
    fireEvent.keyDown(splitter, { key: 'ArrowRight' });
    fireEvent.keyDown(splitter, { key: 'End' });
    fireEvent.pointerDown(splitter, { clientX: 800, pointerId: 1 });
    fireEvent.pointerMove(splitter, { clientX: 700, pointerId: 1 });
    fireEvent.pointerUp(splitter, { clientX: 200, pointerId: 1 });
    expect(commits).toEqual([436, 404, 720, 720]);
    expect(moves).toEqual([520]);
  });

  it.each([
    ['nothing stored', null, 260],
    ['a stored width', '333', 333],
    ['garbage', 'wide', 260],
    ['zero', '0', 260],
  ])('loads the default or the saved width: %s', (_name, stored, expected) => {
    if (stored !== null) localStorage.setItem(MEETING_PANEL.key, stored);
    expect(loadWidth(MEETING_PANEL)).toBe(expected);
  });

  it('moves by keys within the limits and saves under the screen\'s key', () => {
    localStorage.setItem(ACTOR_PANEL.key, '210');
    render(<RecordLayout rule={ACTOR_PANEL} list={<p>list</p>} record={<p>record</p>} onClose={() => {}} />);
    const splitter = screen.getByRole('separator');
    expect(splitter.getAttribute('aria-valuenow')).toBe('210');
    fireEvent.keyDown(splitter, { key: 'ArrowLeft' });
    expect(splitter.getAttribute('aria-valuenow')).toBe('200');
    expect(localStorage.getItem('lh-actor-panel-width')).toBe('200');
    fireEvent.keyDown(splitter, { key: 'ArrowRight' });
    fireEvent.keyDown(splitter, { key: 'ArrowRight' });
    expect(localStorage.getItem('lh-actor-panel-width')).toBe('232');
    expect(localStorage.getItem('lh-meeting-panel-width')).toBeNull();
  });

  it('saves a drag when it ends, not while it moves', () => {
    render(<RecordLayout rule={ACTOR_PANEL} list={<p>list</p>} record={<p>record</p>} onClose={() => {}} />);
    const splitter = screen.getByRole('separator');
    fireEvent.pointerDown(splitter, { clientX: 240, pointerId: 1 });
    fireEvent.pointerMove(splitter, { clientX: 300, pointerId: 1 });
    expect(splitter.getAttribute('aria-valuenow')).toBe('300');
    expect(localStorage.getItem(ACTOR_PANEL.key)).toBeNull();
    fireEvent.pointerUp(splitter, { clientX: 310, pointerId: 1 });
    expect(localStorage.getItem(ACTOR_PANEL.key)).toBe('310');
  });

  it('shows no splitter and no close button while nothing is open', () => {
    render(<RecordLayout rule={ACTOR_PANEL} list={<p>list</p>} record={null} onClose={() => {}} />);
    expect(screen.queryByRole('separator')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Close' })).toBeNull();
  });
});

describe('search', () => {
  it.each([
    ['', 'Anything', true],
    ['ALI', 'alice Smith', true],
    ['bob', 'alice', false],
    ['  smi ', 'Alice Smith', true],
  ])('%j in %j: %s', (q, text, expected) => {
    expect(matchesSearch(q, text)).toBe(expected);
  });
});
