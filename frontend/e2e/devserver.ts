// Starts the built larkhaven-devserver in a throw-away home folder and reads the address it
// prints. The program path comes from LH_DEVSERVER (set by the CTest entry). The storage back end
// is the JSON files unless the caller asks for SQLite, or LH_E2E_STORE=sqlite asks for it for a
// whole run (the section tests run once per store that way).
import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { callApi } from './callApi';

export type Store = 'json' | 'sqlite';

export interface ServerOptions {
  // Default: storeUnderTest().
  store?: Store;
  // A new SQLite store needs its data brought to the current version, which the page does through
  // the migration screen on its first load. Left true, the fixture runs that migration through
  // the API before it returns, so tests start on the main layout; false leaves it to the page.
  migrate?: boolean;
  // SQLite store: true leaves the database file to the program's default (data.db in the data
  // folder) instead of one named in the settings file.
  defaultSqliteFile?: boolean;
}

export interface RunningServer {
  url: string;
  home: string;
  store: Store;
  // The JSON data folder (JSON store) and the database file (SQLite store).
  dataDir: string;
  sqliteFile: string;
  log: () => string;
  stop: () => Promise<void>;
}

// The store a run's tests use by default.
export function storeUnderTest(): Store {
  const wanted = process.env.LH_E2E_STORE ?? '';
  if (wanted === '' || wanted === 'json') return 'json';
  if (wanted === 'sqlite') return 'sqlite';
  throw new Error(`LH_E2E_STORE must be "json" or "sqlite", not "${wanted}"`);
}

const ADDRESS_LINE = /^Larkhaven is serving at (http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{32})$/m;

// `prepare` may write files into the new home (a settings file, say) before the server starts; it
// runs after the fixture wrote the settings file that names the SQLite store.
export async function startDevServer(
  extraArgs: string[] = [],
  prepare?: (home: string) => void,
  options: ServerOptions = {},
): Promise<RunningServer> {
  const program = process.env.LH_DEVSERVER;
  if (!program) throw new Error('LH_DEVSERVER must name the built larkhaven-devserver');
  const store = options.store ?? storeUnderTest();

  const home = mkdtempSync(join(tmpdir(), 'lh-e2e-'));
  const sqliteFile = options.defaultSqliteFile
    ? join(home, 'data', 'larkhaven', 'data.db')
    : join(home, 'store', 'larkhaven.db');
  if (store === 'sqlite') {
    const configDir = join(home, 'config', 'larkhaven');
    mkdirSync(configDir, { recursive: true, mode: 0o700 });
    const settings = options.defaultSqliteFile ? { storageType: 'sqlite' } : { storageType: 'sqlite', sqliteFile };
    writeFileSync(join(configDir, 'settings.json'), JSON.stringify(settings), { mode: 0o600 });
  }
  prepare?.(home);
  const env = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_DATA_HOME: join(home, 'data'),
  };
  const child: ChildProcessWithoutNullStreams = spawn(
    program,
    ['--port', '0', '--poll-seconds', '1', ...extraArgs],
    { env },
  );
  let output = '';
  child.stdout.on('data', (chunk: Buffer) => (output += chunk.toString()));
  child.stderr.on('data', (chunk: Buffer) => (output += chunk.toString()));
  const exited = new Promise<number | null>((resolve) => child.on('exit', resolve));

  const url = await new Promise<string>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no address printed:\n${output}`)), 30_000);
    const check = () => {
      const match = ADDRESS_LINE.exec(output);
      if (match?.[1]) {
        clearTimeout(timer);
        resolve(match[1]);
      }
    };
    child.stdout.on('data', check);
    void exited.then((code) => {
      clearTimeout(timer);
      reject(new Error(`devserver exited with ${code}:\n${output}`));
    });
  });

  const stop = async () => {
    if (child.exitCode === null) child.kill('SIGTERM');
    const code = await exited;
    rmSync(home, { recursive: true, force: true });
    if (code !== 0) throw new Error(`devserver ended with ${code}:\n${output}`);
  };
  const server: RunningServer = {
    url,
    home,
    store,
    dataDir: join(home, 'data', 'larkhaven'),
    sqliteFile,
    log: () => output,
    stop,
  };
  if (store === 'sqlite' && options.migrate !== false) {
    try {
      if ((await callApi(server, 'MigrationAPI', 'NeedsMigration')) === true) {
        await callApi(server, 'MigrationAPI', 'Run');
      }
      if ((await callApi(server, 'MigrationAPI', 'NeedsMigration')) !== false) {
        throw new Error(`the new SQLite store still needs migrating:\n${output}`);
      }
    } catch (e) {
      await stop().catch(() => undefined);
      throw e;
    }
  }
  return server;
}
