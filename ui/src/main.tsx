import { render } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { invoke } from './bridge/transport';

function App() {
  const [text, setText] = useState('…');
  useEffect(() => {
    invoke<unknown>('get_paths', {}).then(
      (v) => setText(JSON.stringify(v)),
      (e) => setText(String(e)),
    );
  }, []);
  return <pre class="paths">{text}</pre>;
}

render(<App />, document.getElementById('root')!);
