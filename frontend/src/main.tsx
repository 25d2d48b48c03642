import { notifyManager } from '@tanstack/react-query';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';

import { App } from './App';
import { createBridge } from './api/bridge';
import { createApi } from './api/client';
import { prefetchFirstScreen } from './cache/firstScreen';
import { createQueryClient } from './cache/queryClient';
import { loadNavState } from './nav/store';
import type { SectionId } from './nav/types';
import { shownSection } from './shell/sections';
import { preloadSection } from './shell/views';
import './index.css';

// Pick the transport before anything renders: it takes the browser-mode token out of the address
// bar and tells the desktop shell that events can be delivered.
const bridge = createBridge();

// Answers arrive one message at a time; without this each one redraws the screen that waits for it
// (the Overview asks ~45 questions at start). Results that land within one frame draw once. A
// hidden window may not run frames, so a timer stands in after 50 ms.
notifyManager.setScheduler((flush) => {
  let done = false;
  const run = () => {
    if (done) return;
    done = true;
    flush();
  };
  requestAnimationFrame(run);
  setTimeout(run, 50);
});

// The first screen's code and data load beside the start-up gate's question rather than after it.
const queryClient = createQueryClient();
let section: SectionId = 'overview';
try {
  const nav = loadNavState(window.localStorage);
  section = shownSection(nav.selectedSection, nav.selectedProjectId);
} catch {
  // No storage: the page starts on the overview.
}
preloadSection(section);
// The gate's question goes out before the first screen's reads: nothing is drawn before its
// answer. Asked from the gate's first effect it left after them and, with ten thousand reminders,
// came back behind megabytes of their answers.
const api = createApi(bridge);
const needsMigration = api.MigrationAPI.NeedsMigration();
needsMigration.catch(() => undefined); // the gate takes a failure as "no"
prefetchFirstScreen(queryClient, api, section);

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App queryClient={queryClient} bridge={bridge} needsMigration={needsMigration} />
    </StrictMode>,
  );
}
