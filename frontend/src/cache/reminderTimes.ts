// A reminder's trigger time in milliseconds (NaN when the text cannot be read), parsed once per
// reminder object. The first screen counts every reminder on each render (the bell's overdue
// count, the Overview's buckets and its next redraw) and renders once per list that arrives; with
// thousands of reminders, parsing the same time texts again each time was most of that work.
// Cached lists are never changed in place (a change brings new objects), so a parsed time stays
// right for as long as its object lives.
import type { Reminder } from '../api/generated';

const parsed = new WeakMap<Reminder, number>();

export function triggerMs(r: Reminder): number {
  let t = parsed.get(r);
  if (t === undefined) {
    t = Date.parse(r.triggerAt);
    parsed.set(r, t);
  }
  return t;
}
