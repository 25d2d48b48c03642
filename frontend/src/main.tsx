import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';

import { App } from './App';
import { createBridge } from './api/bridge';
import { createQueryClient } from './cache/queryClient';
import { loadNavState } from './nav/store';
import { shownSection } from './shell/sections';
import { preloadSection } from './shell/views';
import './index.css';

// Pick the transport before anything renders: it takes the browser-mode token out of the address
// bar and tells the desktop shell that events can be delivered.
const bridge = createBridge();

// The first screen's code loads beside the start-up gate's question rather than after it.
try {
  const nav = loadNavState(window.localStorage);
  preloadSection(shownSection(nav.selectedSection, nav.selectedProjectId));
} catch {
  // No storage: the view loads when it is drawn.
}

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App queryClient={createQueryClient()} bridge={bridge} />
    </StrictMode>,
  );
}
