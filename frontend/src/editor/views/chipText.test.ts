import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import {
  dayMonth,
  daysLeft,
  daysLeftLabel,
  fileAddress,
  linkChipText,
  openFileRequest,
  urgencyOf,
  webAddress,
} from './chipText';

describe('days left to a deadline', () => {
  let zone: string | undefined;
  beforeEach(() => {
    zone = process.env.TZ;
  });
  afterEach(() => {
    if (zone === undefined) delete process.env.TZ;
    else process.env.TZ = zone;
  });

  // Local "now" shortly after midnight and late in the evening, around the spring-forward (23-hour
  // day) and fall-back (25-hour day) changes of two zones.
  it.each([
    ['Europe/Berlin', [2026, 2, 28, 0, 30], '2026-03-29', 1],
    ['Europe/Berlin', [2026, 2, 28, 23, 30], '2026-03-30', 2],
    ['Europe/Berlin', [2026, 2, 29, 0, 10], '2026-03-30', 1],
    ['Europe/Berlin', [2026, 9, 25, 0, 10], '2026-10-26', 1],
    ['Europe/Berlin', [2026, 9, 25, 23, 50], '2026-10-24', -1],
    ['America/New_York', [2026, 2, 7, 23, 59], '2026-03-14', 7],
    ['America/New_York', [2026, 10, 1, 0, 1], '2026-10-31', -1],
    ['Pacific/Auckland', [2026, 3, 5, 12, 0], '2026-04-05T00:00:00+12:00', 0],
  ] as const)('%s, now %j, due %s → %i', (tz, [y, mo, d, h, mi], due, expected) => {
    process.env.TZ = tz;
    const now = new Date(y, mo, d, h, mi);
    expect(daysLeft(due, now)).toBe(expected);
  });

  it('reads no day from text that names none', () => {
    expect(daysLeft('', new Date())).toBeNull();
    expect(daysLeft('soon', new Date())).toBeNull();
  });

  it.each([
    [-3, '3d overdue', 'overdue'],
    [-1, '1d overdue', 'overdue'],
    [0, 'Today', 'soon'],
    [1, 'Tomorrow', 'soon'],
    [3, '3d left', 'soon'],
    [4, '4d left', 'upcoming'],
    [7, '7d left', 'upcoming'],
    [8, '8d left', 'later'],
  ] as const)('%i days: "%s", %s', (days, label, urgency) => {
    expect(daysLeftLabel(days)).toBe(label);
    expect(urgencyOf(days)).toBe(urgency);
  });

  it('shows the day and month of a date or midnight time', () => {
    expect(dayMonth('2026-03-09')).toBe('9 Mar');
    expect(dayMonth('2026-12-25T00:00:00Z')).toBe('25 Dec');
  });
});

describe('link chip text', () => {
  it.each([
    ['https://www.example.com/', 'example.com'],
    ['https://www.example.com', 'example.com'],
    ['http://docs.example.org/guide/intro', 'docs.example.org/guide/intro'],
    ['https://WWW.Example.com/a?b=c#d', 'example.com/a'],
    ['https://wwww.example.com/x', 'wwww.example.com/x'],
    ['https://www2.example.com/', 'www2.example.com'],
    ['https://example.com/caf%C3%A9', 'example.com/café'],
    ['https://example.com:8080/p', 'example.com/p'],
  ])('%s → %s', (url, text) => {
    expect(linkChipText(url)).toBe(text);
  });

  it.each(['javascript:alert(1)', 'file:///etc/passwd', 'ftp://example.com/x', 'not a url', ''])(
    'does not treat %j as a web address',
    (url) => {
      expect(webAddress(url)).toBeNull();
      expect(linkChipText(url)).toBe(url);
    },
  );
});

describe('file address', () => {
  it('percent-encodes each path segment and keeps the separators', () => {
    expect(fileAddress('/data/att/p1/a b#1?.pdf')).toBe('file:///data/att/p1/a%20b%231%3F.pdf');
    expect(fileAddress('/data/Ünïcode/x')).toBe('file:///data/%C3%9Cn%C3%AFcode/x');
    expect(openFileRequest('/data/a b#1.pdf')).toBe('/open-file?uri=file%3A%2F%2F%2Fdata%2Fa%2520b%25231.pdf');
  });
});
