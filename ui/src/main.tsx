import { render } from 'preact';
import { App } from './App';
import { api } from './bridge/api';
import { installMockIfRequested } from './bridge/mock';
import { createRoot } from './root/controller';
import './styles/tokens.css';
import './styles/base.css';
import './styles/sidebar.css';
import './styles/options.css';
import './styles/right.css';
import './styles/wireless.css';

// The mock must be in place before the root makes its first call.
installMockIfRequested();
const root = createRoot(api);
render(<App root={root} />, document.getElementById('root')!);
root.start();
