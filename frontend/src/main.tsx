import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';

import { App } from './App';
import { createBridge } from './api/bridge';
import { createQueryClient } from './cache/queryClient';
import './index.css';

// Pick the transport before anything renders: it takes the browser-mode token out of the address
// bar and tells the desktop shell that events can be delivered.
const bridge = createBridge();

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App queryClient={createQueryClient()} bridge={bridge} />
    </StrictMode>,
  );
}
