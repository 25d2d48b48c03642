// A thread asked for a topic opens in that topic's view, once, whether the view mounts for it or
// already shows it; a request for another topic or an old one opens nothing.
import { act, cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { requestThread, useThreadRequest } from './threadRequest';

function View({ topicId, opened }: { topicId: string; opened: (id: string) => void }) {
  useThreadRequest(topicId, opened);
  return null;
}

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('thread requests', () => {
  it('reaches a view that mounts for the topic, and one already showing it, once each', () => {
    const opened = vi.fn();
    requestThread('t1', 'th1');
    const { rerender } = render(<View topicId="t1" opened={opened} />);
    expect(opened.mock.calls).toEqual([['th1']]);
    rerender(<View topicId="t1" opened={opened} />);
    act(() => requestThread('t1', 'th2'));
    expect(opened.mock.calls).toEqual([['th1'], ['th2']]);
  });

  it('opens nothing for another topic or a request nobody took in time', () => {
    vi.useFakeTimers();
    const opened = vi.fn();
    requestThread('t2', 'th1');
    render(<View topicId="t1" opened={opened} />);
    vi.advanceTimersByTime(11_000);
    cleanup();
    render(<View topicId="t2" opened={opened} />);
    expect(opened).not.toHaveBeenCalled();
  });
});
