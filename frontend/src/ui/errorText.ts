// The text a view shows for a failed call or draw: the back end's error message as it came.
export function errorText(err: unknown): string {
  if (err instanceof Error) return err.message || 'Something went wrong';
  return String(err);
}
