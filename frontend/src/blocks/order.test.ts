import { describe, expect, it } from 'vitest';

import { dropPosition, droppedOrder, renumbering } from './order';

const roots = (...positions: number[]) => positions.map((position, i) => ({ id: 'abcde'[i]!, position }));

describe('dropping a root block', () => {
  it.each([
    // roots, dragged, target, position sent, order after the drop
    ['third above the first', roots(0, 1, 2), 'c', 'a', -1, 'cab'],
    ['first below the third', roots(0, 1, 2), 'a', 'c', 3, 'bca'],
    ['second below the third', roots(0, 1, 2), 'b', 'c', 3, 'acb'],
    ['gapped positions', roots(0, 5, 9), 'c', 'b', 4, 'acb'],
    ['tied positions', roots(0, 1, 1), 'c', 'b', 0, 'acb'],
  ])('%s', (_name, list, dragged, target, position, order) => {
    expect(dropPosition(list, dragged, target)).toBe(position);
    expect(droppedOrder(list, dragged, target).map((r) => r.id).join('')).toBe(order);
  });

  it('onto itself or an unknown block moves nothing', () => {
    expect(dropPosition(roots(0, 1), 'a', 'a')).toBeNull();
    expect(dropPosition(roots(0, 1), 'a', 'zz')).toBeNull();
    expect(droppedOrder(roots(0, 1), 'a', 'a').map((r) => r.id)).toEqual(['a', 'b']);
  });
});

describe('renumbering the roots after a drop', () => {
  it('moves only the roots whose position differs from their place, counting the moved one', () => {
    // c was moved to -1 and now stands first; a and b keep 0 and 1 but stand second and third.
    const order = droppedOrder(roots(0, 1, 2), 'c', 'a');
    expect(renumbering(order, new Map([['c', -1]]))).toEqual([
      { id: 'c', position: 0 },
      { id: 'a', position: 1 },
      { id: 'b', position: 2 },
    ]);
    // a moved below b (to 2): only a and b need new numbers.
    const order2 = droppedOrder(roots(0, 1, 2, 3), 'a', 'b');
    expect(renumbering(order2, new Map([['a', 2]]))).toEqual([
      { id: 'b', position: 0 },
      { id: 'a', position: 1 },
    ]);
  });

  it('removes ties and gaps and leaves a numbered list alone', () => {
    expect(renumbering(roots(0, 0, 4))).toEqual([
      { id: 'b', position: 1 },
      { id: 'c', position: 2 },
    ]);
    expect(renumbering(roots(0, 1, 2))).toEqual([]);
  });
});
