// Sections whose screens come later draw a simple list for now, so the frame is whole.
function Placeholder({ title }: { title: string }) {
  return <div className="p-6 text-neutral-400">{title}</div>;
}

export const OverviewPlaceholder = () => <Placeholder title="Overview" />;
export const TasksPlaceholder = () => <Placeholder title="Tasks" />;
export const RemindersPlaceholder = () => <Placeholder title="Reminders" />;
export const MeetingsPlaceholder = () => <Placeholder title="Meetings" />;
export const TopicsPlaceholder = () => <Placeholder title="Topics" />;
export const ActorsPlaceholder = () => <Placeholder title="Actors" />;
export const DeadlinesPlaceholder = () => <Placeholder title="Deadlines" />;
