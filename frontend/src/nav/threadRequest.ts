// A thread to open along with a topic: places that lead to a thread (a search hit on a message,
// the overview's activity preview) ask for it, and the topic's open view takes the request once,
// whether it is already showing that topic or mounts for it. A request nobody takes soon is void.
import { useEffect } from 'react';

const STALE_MS = 10_000;

let pending: { topicId: string; threadId: string; at: number } | null = null;
const listeners = new Set<() => void>();

export function requestThread(topicId: string, threadId: string): void {
  pending = { topicId, threadId, at: Date.now() };
  listeners.forEach((l) => l());
}

function take(topicId: string): string | null {
  if (!pending || Date.now() - pending.at > STALE_MS) {
    pending = null;
    return null;
  }
  if (pending.topicId !== topicId) return null;
  const { threadId } = pending;
  pending = null;
  return threadId;
}

// Calls `open` with the thread asked for this topic, now and whenever one is asked later.
export function useThreadRequest(topicId: string, open: (threadId: string) => void): void {
  useEffect(() => {
    const check = () => {
      const threadId = take(topicId);
      if (threadId) open(threadId);
    };
    check();
    listeners.add(check);
    return () => {
      listeners.delete(check);
    };
  }, [topicId, open]);
}
