// "Last 30 days": tasks finished per day and tasks open at the end of each day, on one scale.
import { graphDays, graphScale, monthDay, type Task } from './logic';

const W = 600;
const H = 140;
const PAD = { l: 28, r: 8, t: 8, b: 22 };

export function Graph({ tasks, now }: { tasks: Task[]; now: Date }) {
  const days = graphDays(tasks, now);
  const { top, ticks } = graphScale(days);
  const x = (i: number) => PAD.l + (i * (W - PAD.l - PAD.r)) / (days.length - 1);
  const y = (v: number) => PAD.t + (1 - v / top) * (H - PAD.t - PAD.b);
  const area = (pick: (d: (typeof days)[number]) => number) =>
    `M${x(0)},${y(0)} ` + days.map((d, i) => `L${x(i)},${y(pick(d))}`).join(' ') + ` L${x(days.length - 1)},${y(0)} Z`;
  return (
    <figure aria-label="Last 30 days" className="mt-3 max-w-2xl rounded-lg border border-neutral-800 bg-neutral-900 p-3">
      <figcaption className="mb-1 flex items-center gap-4 text-xs text-neutral-400">
        <span className="font-semibold text-neutral-300">Last 30 days</span>
        <span className="flex items-center gap-1"><span className="inline-block h-2 w-3 rounded-sm bg-emerald-500" />Finished</span>
        <span className="flex items-center gap-1"><span className="inline-block h-2 w-3 rounded-sm bg-indigo-400" />Open</span>
      </figcaption>
      <svg viewBox={`0 0 ${W} ${H}`} className="w-full" role="img" aria-label="Finished and open tasks per day">
        {ticks.map((t, i) => (
          <g key={i}>
            <line x1={PAD.l} x2={W - PAD.r} y1={y(t)} y2={y(t)} stroke="#262626" />
            <text x={PAD.l - 4} y={y(t) + 3} textAnchor="end" fontSize="9" fill="#a3a3a3">{t}</text>
          </g>
        ))}
        <path d={area((d) => d.open)} fill="rgba(129,140,248,0.25)" stroke="#818cf8" strokeWidth="1.5" />
        <path d={area((d) => d.finished)} fill="rgba(16,185,129,0.3)" stroke="#10b981" strokeWidth="1.5" />
        {days.map((d, i) =>
          // Counted back from today, so the last day's label never crowds another.
          (days.length - 1 - i) % 7 === 0 ? (
            <text key={d.day} x={x(i)} y={H - 6} textAnchor={i === days.length - 1 ? "end" : "middle"} fontSize="9" fill="#a3a3a3">
              {monthDay(`${d.day}T12:00:00`)}
            </text>
          ) : null,
        )}
      </svg>
    </figure>
  );
}
