// Runs at most `max` tasks at a time, the rest in the order given. The palette reads one list per
// project; with hundreds of projects, starting every request at once would stall the page while
// the requests are made and then redraw it once per answer in a storm.
export function createLimiter(max: number) {
  let running = 0;
  const waiting: (() => void)[] = [];
  const next = () => {
    running--;
    waiting.shift()?.();
  };
  return function limit<T>(task: () => Promise<T>): Promise<T> {
    return new Promise<T>((resolve, reject) => {
      const start = () => {
        running++;
        task().then(resolve, reject).finally(next);
      };
      if (running < max) start();
      else waiting.push(start);
    });
  };
}
