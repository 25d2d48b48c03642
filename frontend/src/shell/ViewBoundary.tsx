// The error fallback around each view: a failure while drawing one view leaves the frame usable.
import { Component, type ReactNode } from 'react';

import { Button } from '../ui/Button';

interface State {
  error: Error | null;
}

export class ViewBoundary extends Component<{ children: ReactNode }, State> {
  state: State = { error: null };

  static getDerivedStateFromError(error: unknown): State {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  render() {
    const { error } = this.state;
    if (!error) return this.props.children;
    return (
      <div role="alert" className="flex h-full flex-col items-center justify-center gap-3 p-8 text-center">
        <p className="text-base font-semibold text-neutral-100">Something went wrong</p>
        <p className="max-w-lg break-words font-mono text-sm text-red-300">{error.message}</p>
        <Button variant="secondary" onClick={() => this.setState({ error: null })}>
          Try again
        </Button>
      </div>
    );
  }
}
