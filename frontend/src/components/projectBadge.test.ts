import { describe, expect, it } from 'vitest';

import { badgeColourIndex, badgeLetter } from './projectBadge';

// Reference: h = (h * 31 + c) mod 2^32 over UTF-16 code units, computed with BigInt.
function reference(id: string): number {
  let h = 0n;
  for (let i = 0; i < id.length; i++) h = (h * 31n + BigInt(id.charCodeAt(i))) % 2n ** 32n;
  return Number(h % 9n);
}

describe('project badge', () => {
  it.each(['', 'a', 'p1', '0b5e6f1c-3d1f-4d8e-9a53-3c2a1f0e9b7d', 'ümlaut-😀-long-id-to-overflow'])(
    'picks the colour of id %j like the 32-bit rolling hash',
    (id) => {
      expect(badgeColourIndex(id)).toBe(reference(id));
    },
  );

  it.each([
    ['alpha', 'A'],
    ['  beta', 'B'],
    ['', '?'],
    ['   ', '?'],
    ['ärger', 'Ä'],
    ['😀 smile', '😀'],
  ])('letter of %j is %j', (name, letter) => {
    expect(badgeLetter(name)).toBe(letter);
  });
});
