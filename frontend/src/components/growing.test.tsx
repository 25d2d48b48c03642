// A long list draws a first step of rows and one more step each time its end comes into view,
// until every row is drawn; without an observer it draws everything.
import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { useGrowing } from './growing';

// Stands in for the browser's observer: the test says when the end comes into view.
let observed: Element[] = [];
let report: IntersectionObserverCallback = () => {};
class FakeObserver {
  constructor(callback: IntersectionObserverCallback) {
    report = callback;
  }
  observe(el: Element) {
    observed.push(el);
  }
  disconnect() {
    observed = [];
  }
}

function List({ total }: { total: number }) {
  const { count, more, endRef } = useGrowing(total, 40);
  return (
    <ul>
      {Array.from({ length: count }, (_, i) => (
        <li key={i}>row {i}</li>
      ))}
      {more && <li key={count} ref={endRef} data-testid="end" />}
    </ul>
  );
}

const endInView = () =>
  act(() => report([{ isIntersecting: true, target: observed[0]! } as IntersectionObserverEntry], {} as never));

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  observed = [];
});

describe('growing lists', () => {
  it('adds a step each time the end comes into view, and stops at the last row', () => {
    vi.stubGlobal('IntersectionObserver', FakeObserver);
    render(<List total={100} />);
    expect(screen.getAllByText(/^row /)).toHaveLength(40);
    const firstEnd = screen.getByTestId('end');
    endInView();
    expect(screen.getAllByText(/^row /)).toHaveLength(80);
    // A new end element, watched afresh (an end that stayed in view would otherwise go unseen).
    expect(screen.getByTestId('end')).not.toBe(firstEnd);
    expect(observed).toEqual([screen.getByTestId('end')]);
    endInView();
    expect(screen.getAllByText(/^row /)).toHaveLength(100);
    expect(screen.queryByTestId('end')).toBeNull();
  });

  it('draws every row where there is no observer', () => {
    vi.stubGlobal('IntersectionObserver', undefined);
    render(<List total={100} />);
    expect(screen.getAllByText(/^row /)).toHaveLength(100);
    expect(screen.queryByTestId('end')).toBeNull();
  });
});
