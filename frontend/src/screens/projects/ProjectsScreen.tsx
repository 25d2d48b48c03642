// Filled in by the screen's own change; the shell routes to it already.
export default function ProjectsScreen() {
  return <div className="p-6 text-neutral-400">ProjectsScreen</div>;
}
