// Filled in by the screen's own change; the shell routes to it already.
export default function WikiSection() {
  return <div className="p-6 text-neutral-400">WikiSection</div>;
}
