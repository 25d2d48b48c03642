import { describe, expect, it } from 'vitest';

import { drained, enqueue } from './queue';

function deferred() {
  let resolve!: () => void;
  let reject!: (e: Error) => void;
  const promise = new Promise<void>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

describe('change queue', () => {
  it('runs the changes of one tree one after another, a failure not stopping the next', async () => {
    const log: string[] = [];
    const first = deferred();
    const second = deferred();
    const a = enqueue('tree', async () => {
      log.push('a start');
      await first.promise;
      log.push('a end');
    });
    const b = enqueue('tree', async () => {
      log.push('b start');
      await second.promise;
    });
    const c = enqueue('tree', async () => {
      log.push('c');
      return 42;
    });
    await Promise.resolve();
    await Promise.resolve();
    expect(log).toEqual(['a start']);
    first.resolve();
    await a;
    await Promise.resolve();
    expect(log).toEqual(['a start', 'a end', 'b start']);
    second.reject(new Error('disk full'));
    await expect(b).rejects.toThrow('disk full');
    await expect(c).resolves.toBe(42);
    expect(log).toEqual(['a start', 'a end', 'b start', 'c']);
  });

  it('lets other trees run alongside and reports when a tree has drained', async () => {
    const blocker = deferred();
    const log: string[] = [];
    const slow = enqueue('one', () => blocker.promise.then(() => log.push('one')));
    await enqueue('two', async () => log.push('two'));
    expect(log).toEqual(['two']);
    let done = false;
    const wait = drained('one').then(() => (done = true));
    await Promise.resolve();
    expect(done).toBe(false);
    blocker.resolve();
    await slow;
    await wait;
    expect(log).toEqual(['two', 'one']);
  });

  it('a job that throws at once still lets the next one run', async () => {
    const failing = enqueue('sync', () => {
      throw new Error('bad arguments');
    });
    await expect(failing).rejects.toThrow('bad arguments');
    await expect(enqueue('sync', async () => 'ran')).resolves.toBe('ran');
  });
});
