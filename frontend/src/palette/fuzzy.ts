// Fuzzy matching for the command palette: the query's characters must appear in the text in
// order (case does not matter). Among matches, closer ones score higher: the query as one piece
// beats scattered letters, a piece that starts a word beats one inside a word, earlier beats
// later, and a shorter text beats a longer one.

export interface Searchable {
  // The text matched against, in lower case (prepare it once with prepareText).
  readonly haystack: string;
}

export function prepareText(text: string): string {
  return text.toLowerCase();
}

function isWordStart(text: string, i: number): boolean {
  if (i === 0) return true;
  const before = text.charCodeAt(i - 1);
  // Letters and digits continue a word; anything else (space, dash, punctuation) ends it.
  return !(
    (before >= 97 && before <= 122) ||
    (before >= 48 && before <= 57) ||
    before > 127
  );
}

// The score of the query against a prepared text, or null when it does not match. The query
// must be in lower case and have no leading or trailing blanks.
export function fuzzyScore(query: string, haystack: string): number | null {
  if (query === '') return 0;
  const whole = haystack.indexOf(query);
  if (whole >= 0) {
    // One contiguous piece: prefer a word start, then an early position, then a short text.
    let start = whole;
    for (let at = whole; at >= 0; at = haystack.indexOf(query, at + 1)) {
      if (isWordStart(haystack, at)) {
        start = at;
        break;
      }
    }
    return (
      1000 + (isWordStart(haystack, start) ? 200 : 0) - Math.min(start, 100) - haystack.length / 100
    );
  }
  // Scattered: walk the text once, rewarding runs of consecutive characters and word starts.
  let score = 0;
  let qi = 0;
  let run = 0;
  let first = -1;
  for (let i = 0; i < haystack.length && qi < query.length; i++) {
    if (haystack.charCodeAt(i) !== query.charCodeAt(qi)) {
      run = 0;
      continue;
    }
    if (first < 0) first = i;
    run++;
    score += 1 + run * 2 + (isWordStart(haystack, i) ? 6 : 0);
    qi++;
  }
  if (qi < query.length) return null;
  return score - Math.min(first, 100) / 4 - haystack.length / 100;
}

export interface Ranked<T> {
  item: T;
  score: number;
}

// The items that match, best first; equal scores keep their original order. With an empty query
// every item matches in its original order.
export function rankItems<T extends Searchable>(items: readonly T[], rawQuery: string): T[] {
  const query = prepareText(rawQuery.trim());
  if (query === '') return [...items];
  const ranked: Ranked<T>[] = [];
  for (const item of items) {
    const score = fuzzyScore(query, item.haystack);
    if (score !== null) ranked.push({ item, score });
  }
  ranked.sort((a, b) => b.score - a.score);
  return ranked.map((r) => r.item);
}
