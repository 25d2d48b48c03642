// The storage choice of the Configuration tab as the page compares it: what the settings file
// holds (gaps filled with the defaults the back end reports) against what the program runs on.
import type { SettingsInfo } from '../../api/generated';

export type Storage = 'json' | 'sqlite';

export interface StorageChoice {
  type: Storage;
  jsonDir: string;
  sqliteFile: string;
}

export function savedChoice(info: SettingsInfo): StorageChoice {
  return {
    // Only the exact text "sqlite" opens the database at start-up.
    type: info.config.storageType === 'sqlite' ? 'sqlite' : 'json',
    jsonDir: info.config.jsonDataDir || info.defaultJsonDir,
    sqliteFile: info.config.sqliteFile || info.defaultSqlite,
  };
}

export function sameChoice(a: StorageChoice, b: StorageChoice): boolean {
  return a.type === b.type && a.jsonDir === b.jsonDir && a.sqliteFile === b.sqliteFile;
}

// The saved choice differs from what the running program opened: a restart is still pending.
export function restartPending(info: SettingsInfo, saved: StorageChoice): boolean {
  const running = info.currentStorage === 'sqlite' ? 'sqlite' : 'json';
  const location = saved.type === 'sqlite' ? saved.sqliteFile : saved.jsonDir;
  return running !== saved.type || location !== info.currentDataDir;
}
