// One queue of changes per block tree: the changes of one context run one after another, never
// overlapping. The back end loads, changes and writes a tree's whole node list per call, so two
// calls in flight for one tree (a blur save and a Shift+Enter, say) would otherwise race; kept
// per context id at module level so every view of the same tree shares it.

const tails = new Map<string, Promise<unknown>>();

// Runs `job` after every change queued before it for this context. A failed change rejects its
// own promise only: the next one still runs.
export function enqueue<R>(contextId: string, job: () => Promise<R>): Promise<R> {
  const previous = tails.get(contextId) ?? Promise.resolve();
  const run = previous.then(job, job);
  const tail = run.then(
    () => undefined,
    () => undefined,
  );
  tails.set(contextId, tail);
  // Drop the entry once the queue has drained, so closed trees leave nothing behind.
  void tail.then(() => {
    if (tails.get(contextId) === tail) tails.delete(contextId);
  });
  return run;
}

// Resolves once every change queued so far for this context has finished.
export function drained(contextId: string): Promise<void> {
  return (tails.get(contextId) ?? Promise.resolve()).then(() => undefined);
}
