import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { AttributeRows, ATTRIBUTE_SAVE_DELAY_MS } from './AttributeRows';

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const keys = () => screen.getAllByLabelText('Key') as HTMLInputElement[];
const values = () => screen.getAllByLabelText('Value') as HTMLInputElement[];
function at<T>(list: T[], i: number): T {
  const item = list[i];
  if (item === undefined) throw new Error(`no item ${i}`);
  return item;
}

async function pause(ms = ATTRIBUTE_SAVE_DELAY_MS) {
  await act(async () => {
    vi.advanceTimersByTime(ms);
    await Promise.resolve();
  });
}

describe('AttributeRows', () => {
  it('keeps a half-typed row without a key and leaves it out of the save', async () => {
    const onSave = vi.fn(() => Promise.resolve());
    const { rerender } = render(<AttributeRows value={{ colour: 'red' }} onSave={onSave} />);
    fireEvent.click(screen.getByRole('button', { name: 'Add attribute' }));
    fireEvent.change(at(values(), 1), { target: { value: 'half' } });
    await pause();
    // Nothing new to save: the keyless row is not part of the object.
    expect(onSave).not.toHaveBeenCalled();
    // The parent re-rendering with the saved value does not drop the row being typed.
    rerender(<AttributeRows value={{ colour: 'red' }} onSave={onSave} />);
    expect(keys()).toHaveLength(2);
    expect(at(values(), 1).value).toBe('half');
    fireEvent.change(at(keys(), 1), { target: { value: 'size' } });
    await pause();
    expect(onSave).toHaveBeenCalledTimes(1);
    expect(onSave).toHaveBeenLastCalledWith({ colour: 'red', size: 'half' });
  });

  it('shows a duplicate key flagged and saves only the first row with it', async () => {
    const onSave = vi.fn(() => Promise.resolve());
    render(<AttributeRows value={{ a: '1' }} onSave={onSave} />);
    fireEvent.click(screen.getByRole('button', { name: 'Add attribute' }));
    fireEvent.change(at(keys(), 1), { target: { value: 'a' } });
    fireEvent.change(at(values(), 1), { target: { value: '2' } });
    await pause();
    expect(keys()).toHaveLength(2);
    expect(at(keys(), 1).getAttribute('aria-invalid')).toBe('true');
    expect(at(keys(), 0).getAttribute('aria-invalid')).toBeNull();
    expect(screen.getAllByText('Duplicate key — this row is not saved')).toHaveLength(1);
    // Both rows are the same object as before, so nothing changes on disk.
    expect(onSave).not.toHaveBeenCalled();
    // Removing the first row makes the second one the saved value.
    fireEvent.click(at(screen.getAllByRole('button', { name: 'Remove attribute' }), 0));
    await pause();
    expect(onSave).toHaveBeenLastCalledWith({ a: '2' });
  });

  it('debounces typing and sends saves one at a time, the latest last', async () => {
    const calls: { value: Record<string, string>; done: () => void }[] = [];
    const onSave = vi.fn(
      (value: Record<string, string>) => new Promise<void>((resolve) => calls.push({ value, done: resolve })),
    );
    render(<AttributeRows value={{ k: '' }} onSave={onSave} />);
    for (const text of ['a', 'ab', 'abc']) fireEvent.change(at(values(), 0), { target: { value: text } });
    await pause(ATTRIBUTE_SAVE_DELAY_MS - 1);
    expect(onSave).not.toHaveBeenCalled();
    await pause(1);
    expect(calls.map((c) => c.value)).toEqual([{ k: 'abc' }]);

    // Two more edits while the first save is still out: neither is sent before it ends, and
    // only the newest is sent after it.
    fireEvent.change(at(values(), 0), { target: { value: 'abcd' } });
    await pause();
    fireEvent.change(at(values(), 0), { target: { value: 'abcde' } });
    await pause();
    expect(calls).toHaveLength(1);
    await act(async () => {
      at(calls, 0).done();
      await Promise.resolve();
      await Promise.resolve();
      await Promise.resolve();
    });
    expect(calls.map((c) => c.value)).toEqual([{ k: 'abc' }, { k: 'abcde' }]);
  });

  it('sends values as text and takes in an outside change when idle', async () => {
    const onSave = vi.fn(() => Promise.resolve());
    const { rerender } = render(<AttributeRows value={{ n: 3, ok: true }} onSave={onSave} />);
    expect(values().map((v) => v.value)).toEqual(['3', 'true']);
    rerender(<AttributeRows value={{ n: 4 }} onSave={onSave} />);
    expect(keys().map((k) => k.value)).toEqual(['n']);
    expect(at(values(), 0).value).toBe('4');
    fireEvent.change(at(values(), 0), { target: { value: '5' } });
    await pause();
    expect(onSave).toHaveBeenLastCalledWith({ n: '5' });
  });
});
