import { describe, expect, it } from 'vitest';

import { backupStem, formatBackupTime, formatSize, parseDays } from './format';

describe('formatSize', () => {
  it.each([
    [0, '0 B'],
    [1, '1 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [10 * 1024 + 51, '10.0 KB'],
    [1024 * 1024 - 1, '1024.0 KB'],
    [1024 * 1024, '1.0 MB'],
    [5.25 * 1024 * 1024, '5.3 MB'],
    [3 * 1024 * 1024 * 1024, '3072.0 MB'],
  ])('%d bytes read %s', (bytes, text) => {
    expect(formatSize(bytes)).toBe(text);
  });
});

describe('formatBackupTime', () => {
  it.each([
    ['2026-12-15T13:04:05+01:00', '2026-12-15 13:04:05'],
    ['2026-12-15T13:04:05Z', '2026-12-15 13:04:05'],
    ['2026-12-15T13:04:05.25-05:00', '2026-12-15 13:04:05'],
    ['not a time', 'not a time'],
    ['', ''],
  ])('%s reads %s', (input, text) => {
    expect(formatBackupTime(input)).toBe(text);
  });
});

describe('backupStem', () => {
  it.each([
    ['backup-20261215-130405.zip', 'backup-20261215-130405'],
    ['before.upgrade.zip', 'before.upgrade'],
    ['archive.ZIP', 'archive.ZIP'],
    ['.zip', ''],
  ])('%s edits as %s', (name, stem) => {
    expect(backupStem(name)).toBe(stem);
  });
});

describe('parseDays', () => {
  it.each([
    ['1', 1],
    ['7', 7],
    [' 30 ', 30],
    ['365', 365],
  ])('accepts %j', (text, days) => {
    expect(parseDays(text)).toEqual({ days });
  });

  it.each(['0', '366', '-3', '1.5', '', 'seven', '1e2'])('refuses %j', (text) => {
    expect(parseDays(text)).toHaveProperty('error');
  });
});
