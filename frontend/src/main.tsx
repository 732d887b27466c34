// Start-up of the application bundle: decide once whether the page runs in the desktop window,
// set the service worker up (or remove it) in the background, and render at once.
import { render } from 'preact';
import { AppRoot } from './app/app_root';
import { isDesktopShell } from './platform/desktop_ipc';
import { setUpServiceWorker } from './platform/service_worker';
import './styles/theme.css';
import './styles/components.css';
import './styles/controls.css';
import './styles/meter.css';
import './styles/layout.css';
import './styles/views.css';
import './styles/panel.css';

setUpServiceWorker(isDesktopShell());

const root = document.getElementById('root');
if (root) render(<AppRoot />, root);
