import { describe, expect, it } from 'vitest';

import { initials } from './actorText';

describe('actor initials', () => {
  it.each([
    ['Maya', 'Chen', 'MC'],
    ['mary ann', 'smith', 'MA'],
    ['', 'nair', 'N'],
    ['  ', '', '?'],
    ['élodie', '', 'É'],
  ])('%j %j → %s', (name, last, expected) => {
    expect(initials(name, last)).toBe(expected);
  });
});
