// Bound calls from the browser tests themselves, for set-up and for checks behind the page.

// Calls the bound API the way the page does, from the test, with the run's token.
export async function callApi(
  server: { url: string },
  object: string,
  method: string,
  args: unknown[] = [],
): Promise<unknown> {
  const url = new URL(server.url);
  const token = url.searchParams.get('token') ?? '';
  const res = await fetch(new URL('/api/call', url), {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
    body: JSON.stringify({ object, method, args }),
  });
  const body = (await res.json()) as { result?: unknown; error?: string };
  if (body.error !== undefined) throw new Error(`${object}.${method}: ${body.error}`);
  return body.result;
}
