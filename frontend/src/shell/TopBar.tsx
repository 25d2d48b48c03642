// The top bar: history buttons, the projects screen, one tab per project, the bell.
import { ArrowLeft, ArrowRight, Bell, ChevronLeft, ChevronRight, FolderKanban, X } from 'lucide-react';
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';

import { badgeColour, badgeLetter } from '../components/projectBadge';
import { useNavigation } from '../nav/NavigationProvider';
import { IconButton, focusRing } from '../ui/Button';
import { bellText, overdueCount } from './bell';
import { useProjects, useUndismissedReminders } from './queries';
import { useShell } from './shellContext';

const SCROLL_STEP = 160;

// "Now" for the overdue count: a reminder turns overdue as time passes, not only on events.
function useNow(everyMs: number): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), everyMs);
    return () => clearInterval(timer);
  }, [everyMs]);
  return now;
}

function ReminderBell() {
  const nav = useNavigation();
  const reminders = useUndismissedReminders();
  const now = useNow(30_000);
  const count = overdueCount(reminders.data ?? [], now);
  return (
    <button
      type="button"
      title="Reminders"
      aria-label={count > 0 ? `Reminders, ${bellText(count)} overdue` : 'Reminders'}
      onClick={() => nav.selectSection('reminders')}
      className={`relative inline-flex h-8 w-8 items-center justify-center rounded-md text-neutral-400 hover:bg-neutral-800 hover:transition-colors hover:text-neutral-100 ${focusRing}`}
    >
      <Bell size={16} />
      {count > 0 && (
        <span
          data-testid="overdue-count"
          className="absolute -right-0.5 -top-0.5 min-w-[1.1rem] rounded-full bg-rose-600 px-1 text-center text-[10px] font-semibold leading-[1.1rem] text-white"
        >
          {bellText(count)}
        </span>
      )}
    </button>
  );
}

export function TopBar() {
  const nav = useNavigation();
  const shell = useShell();
  const projects = useProjects().data ?? [];
  const strip = useRef<HTMLDivElement>(null);
  const activeTab = useRef<HTMLButtonElement>(null);
  const selected = projects.find((p) => p.id === nav.selectedProjectId);

  // Keep the active tab in sight when the selection changes from elsewhere (palette, history).
  useEffect(() => {
    activeTab.current?.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
  }, [nav.selectedProjectId]);

  // The scroll buttons are live only while there is more strip to that side.
  const [room, setRoom] = useState({ left: false, right: false });
  const measure = useCallback(() => {
    const el = strip.current;
    if (!el) return;
    const left = el.scrollLeft > 0;
    const right = el.scrollLeft + el.clientWidth < el.scrollWidth - 1;
    setRoom((r) => (r.left === left && r.right === right ? r : { left, right }));
  }, []);
  useLayoutEffect(measure, [measure, projects]);
  useEffect(() => {
    window.addEventListener('resize', measure);
    return () => window.removeEventListener('resize', measure);
  }, [measure]);

  const scroll = (by: number) => strip.current?.scrollBy({ left: by, behavior: 'smooth' });

  return (
    <nav
      aria-label="Projects"
      className="flex h-11 shrink-0 items-center gap-1 border-b border-neutral-800 bg-neutral-950 px-2"
    >
      <IconButton label="Back" disabled={nav.history.length === 0} onClick={nav.goBack}>
        <ArrowLeft size={16} />
      </IconButton>
      <IconButton label="Forward" disabled={nav.future.length === 0} onClick={nav.goForward}>
        <ArrowRight size={16} />
      </IconButton>
      <div className="mx-1 h-5 w-px bg-neutral-800" aria-hidden />
      <IconButton label="Projects" title="All projects" onClick={shell.openProjects}>
        <FolderKanban size={16} />
      </IconButton>
      <IconButton label="Scroll left" disabled={!room.left} onClick={() => scroll(-SCROLL_STEP)}>
        <ChevronLeft size={16} />
      </IconButton>
      <div
        ref={strip}
        role="tablist"
        aria-label="Open projects"
        onScroll={measure}
        className="flex min-w-0 flex-1 items-center gap-1 overflow-x-auto px-0.5 py-1 [scrollbar-width:none]"
      >
        {projects.map((p) => {
          const active = p.id === nav.selectedProjectId;
          return (
            <button
              key={p.id}
              ref={active ? activeTab : undefined}
              type="button"
              role="tab"
              aria-selected={active}
              title={p.name}
              onClick={() => nav.selectProject(p.id)}
              className={`flex max-w-[14rem] shrink-0 items-center gap-2 rounded-md px-2 py-1 text-sm transition-colors ${active ? 'bg-neutral-800 text-neutral-50 ring-1 ring-inset ring-indigo-500/60' : 'text-neutral-400 hover:bg-neutral-900 hover:text-neutral-200'} ${focusRing}`}
            >
              <span
                aria-hidden
                className={`flex h-5 w-5 shrink-0 items-center justify-center rounded-full text-[11px] font-semibold text-white ${badgeColour(p.id)}`}
              >
                {badgeLetter(p.name)}
              </span>
              <span className="truncate">{p.name}</span>
            </button>
          );
        })}
      </div>
      <IconButton label="Scroll right" disabled={!room.right} onClick={() => scroll(SCROLL_STEP)}>
        <ChevronRight size={16} />
      </IconButton>
      {nav.selectedProjectId && (
        <IconButton label={`Close ${selected?.name ?? ''}`} onClick={nav.closeProject}>
          <X size={16} />
        </IconButton>
      )}
      <div className="mx-1 h-5 w-px bg-neutral-800" aria-hidden />
      <ReminderBell />
    </nav>
  );
}
