import { useEffect, useMemo, useState } from 'preact/hooks';
import { derive, type RootState } from './state';
import type { Root } from './controller';

/** Binds a component to the root's state; re-renders on every change. */
export function useRootState(root: Root): RootState & ReturnType<typeof derive> {
  const [state, setState] = useState<RootState>(root.store.get());
  useEffect(() => {
    setState(root.store.get());
    return root.store.subscribe((next) => setState(next));
  }, [root]);
  const derived = useMemo(() => derive(state), [state.values, state.paths, state.selected, state.info, state.infoSerial, state.infoError, state.devices, state.lang]);
  return { ...state, ...derived };
}
