import { describe, expect, it } from 'vitest';

import type { SettingsInfo } from '../../api/generated';
import { restartPending, savedChoice } from './storage';

function info(config: Partial<SettingsInfo['config']>, running: Partial<SettingsInfo> = {}): SettingsInfo {
  return {
    config: {
      storageType: 'json',
      jsonDataDir: '',
      sqliteFile: '',
      attachmentsDir: '',
      backupsDir: '',
      atlassianEmail: '',
      atlassianJiraToken: '',
      atlassianConfluenceToken: '',
      slackToken: '',
      overviewFilters: { projectFilter: '', resourceType: '' },
      reminderPanelProject: '',
      dueWindows: { reminderDays: 0, deadlineDays: 0 },
      dataVersion: 0,
      ...config,
    },
    defaultJsonDir: '/home/u/.local/share/larkhaven',
    defaultSqlite: '/home/u/.local/share/larkhaven/data.db',
    configPath: '/home/u/.config/larkhaven/settings.json',
    currentDataDir: '/home/u/.local/share/larkhaven',
    currentStorage: 'json',
    ...running,
  };
}

describe('savedChoice', () => {
  it('fills empty paths with the reported defaults', () => {
    expect(savedChoice(info({}))).toEqual({
      type: 'json',
      jsonDir: '/home/u/.local/share/larkhaven',
      sqliteFile: '/home/u/.local/share/larkhaven/data.db',
    });
    expect(savedChoice(info({ jsonDataDir: '/data', sqliteFile: '/db/x.db' }))).toMatchObject({
      jsonDir: '/data',
      sqliteFile: '/db/x.db',
    });
  });

  it.each([
    ['sqlite', 'sqlite'],
    ['SQLite', 'json'],
    ['json', 'json'],
    ['', 'json'],
  ])('reads the stored type %j as %s, as start-up does', (stored, type) => {
    expect(savedChoice(info({ storageType: stored })).type).toBe(type);
  });
});

describe('restartPending', () => {
  it.each<[string, Partial<SettingsInfo['config']>, Partial<SettingsInfo>, boolean]>([
    ['nothing changed', {}, {}, false],
    ['another data directory', { jsonDataDir: '/elsewhere' }, {}, true],
    ['only the idle SQLite path', { sqliteFile: '/db/other.db' }, {}, false],
    ['JSON saved, SQLite running', {}, { currentStorage: 'sqlite', currentDataDir: '/home/u/.local/share/larkhaven/data.db' }, true],
    ['SQLite saved and running', { storageType: 'sqlite' }, { currentStorage: 'sqlite', currentDataDir: '/home/u/.local/share/larkhaven/data.db' }, false],
    ['SQLite saved, JSON running', { storageType: 'sqlite' }, {}, true],
  ])('%s', (_, config, running, pending) => {
    const i = info(config, running);
    expect(restartPending(i, savedChoice(i))).toBe(pending);
  });
});
