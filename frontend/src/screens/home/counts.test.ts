import { describe, expect, it } from 'vitest';

import { countText } from './counts';

describe('countText', () => {
  it.each([
    [0, 'page', 'No pages yet'],
    [1, 'page', '1 page'],
    [3, 'page', '3 pages'],
    [0, 'meeting', 'No meetings yet'],
    [1, 'actor', '1 actor'],
    [12, 'actor', '12 actors'],
  ])('%i %s → %s', (count, noun, text) => {
    expect(countText(count, noun)).toBe(text);
  });
});
