// Reordering root blocks by drag: where the dragged block goes, and which roots then get new
// positions so that no two roots share one.

export interface Positioned {
  id: string;
  position: number;
}

// The position the dragged block is moved to: just before the target when it moved up, just
// after it when it moved down. Null when it was dropped onto itself.
export function dropPosition(roots: readonly Positioned[], draggedId: string, targetId: string): number | null {
  const from = roots.findIndex((r) => r.id === draggedId);
  const to = roots.findIndex((r) => r.id === targetId);
  if (from < 0 || to < 0 || from === to) return null;
  const target = roots[to]!;
  return from > to ? target.position - 1 : target.position + 1;
}

// The roots in the order the user sees after the drop: the dragged block taken out and put in
// the target's place.
export function droppedOrder<T extends Positioned>(roots: readonly T[], draggedId: string, targetId: string): T[] {
  const from = roots.findIndex((r) => r.id === draggedId);
  const to = roots.findIndex((r) => r.id === targetId);
  if (from < 0 || to < 0 || from === to) return [...roots];
  const order = [...roots];
  const [moved] = order.splice(from, 1);
  order.splice(to, 0, moved!);
  return order;
}

// The moves that give the roots, in this order, the positions 0…n−1: one per root whose
// position differs from its index. `positions` holds positions already changed (the dragged
// block's) over the ones in `order`.
export function renumbering(order: readonly Positioned[], positions: ReadonlyMap<string, number> = new Map()): Positioned[] {
  const moves: Positioned[] = [];
  order.forEach((r, index) => {
    if ((positions.get(r.id) ?? r.position) !== index) moves.push({ id: r.id, position: index });
  });
  return moves;
}
