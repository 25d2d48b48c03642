// Labels, icons and colours of the sections, shared by the header, the dock and the palette.
import {
  Bell,
  BookOpen,
  CalendarDays,
  Flag,
  House,
  LayoutDashboard,
  ListChecks,
  MessagesSquare,
  Settings,
  Users,
  type LucideIcon,
} from 'lucide-react';

import { isGlobalSection, type SectionId } from '../nav/types';

export const SECTION_LABELS: Record<SectionId, string> = {
  overview: 'Overview',
  tasks: 'Tasks',
  reminders: 'Reminders',
  settings: 'Settings',
  home: 'Home',
  wiki: 'Wiki',
  meetings: 'Meetings',
  topics: 'Topics',
  actors: 'Actors',
  deadlines: 'Deadlines',
};

export const SECTION_ICONS: Record<SectionId, LucideIcon> = {
  overview: LayoutDashboard,
  tasks: ListChecks,
  reminders: Bell,
  settings: Settings,
  home: House,
  wiki: BookOpen,
  meetings: CalendarDays,
  topics: MessagesSquare,
  actors: Users,
  deadlines: Flag,
};

// The five project sections after "home" each carry a colour; the text class keeps full class
// names in the source so the style sheet generator sees them.
export const SECTION_COLOURS: Partial<Record<SectionId, { text: string; bar: string }>> = {
  wiki: { text: 'text-indigo-400', bar: 'bg-indigo-400' },
  meetings: { text: 'text-sky-400', bar: 'bg-sky-400' },
  topics: { text: 'text-teal-400', bar: 'bg-teal-400' },
  actors: { text: 'text-violet-400', bar: 'bg-violet-400' },
  deadlines: { text: 'text-rose-400', bar: 'bg-rose-400' },
};

// Which view the body shows: the global screens always, the overview without a project.
export function shownSection(section: SectionId, projectId: string | null): SectionId {
  if (isGlobalSection(section)) return section;
  return projectId ? section : 'overview';
}
