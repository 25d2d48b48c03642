// Filled in by the screen's own change; the shell routes to it already.
export default function SettingsScreen() {
  return <div className="p-6 text-neutral-400">SettingsScreen</div>;
}
