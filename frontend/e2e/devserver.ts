// Starts the built larkhaven-devserver in a throw-away home folder and reads the address it
// prints. The program path comes from LH_DEVSERVER (set by the CTest entry).
import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export interface RunningServer {
  url: string;
  home: string;
  dataDir: string;
  log: () => string;
  stop: () => Promise<void>;
}

const ADDRESS_LINE = /^Larkhaven is serving at (http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{32})$/m;

// `prepare` may write files into the new home (a settings file, say) before the server starts.
export async function startDevServer(
  extraArgs: string[] = [],
  prepare?: (home: string) => void,
): Promise<RunningServer> {
  const program = process.env.LH_DEVSERVER;
  if (!program) throw new Error('LH_DEVSERVER must name the built larkhaven-devserver');

  const home = mkdtempSync(join(tmpdir(), 'lh-e2e-'));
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

  return {
    url,
    home,
    dataDir: join(home, 'data', 'larkhaven'),
    log: () => output,
    stop: async () => {
      if (child.exitCode === null) child.kill('SIGTERM');
      const code = await exited;
      rmSync(home, { recursive: true, force: true });
      if (code !== 0) throw new Error(`devserver ended with ${code}:\n${output}`);
    },
  };
}
