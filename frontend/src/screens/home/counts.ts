// The count line under a section card: "1 page", "3 pages", "No pages yet".
export function countText(count: number, noun: string): string {
  const plural = `${noun}s`;
  if (count === 0) return `No ${plural} yet`;
  return `${count} ${count === 1 ? noun : plural}`;
}
