// Dates the user picks (meeting and deadline days) travel as times at midnight; the day is what
// a list shows and what the palette matches.
export function dayOf(value: string): string {
  return /^\d{4}-\d{2}-\d{2}/.test(value) ? value.slice(0, 10) : value;
}
