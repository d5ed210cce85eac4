export type Listener<S> = (next: S, prev: S) => void;

/** A minimal observable state holder: the root's state lives here, outside any component. */
export interface Store<S> {
  get(): S;
  set(patch: Partial<S> | ((s: S) => Partial<S>)): void;
  subscribe(listener: Listener<S>): () => void;
}

export function createStore<S extends object>(initial: S): Store<S> {
  let state = initial;
  const listeners = new Set<Listener<S>>();
  return {
    get: () => state,
    set(patch) {
      const prev = state;
      const part = typeof patch === 'function' ? patch(prev) : patch;
      // A patch that changes nothing (a poll with the same answer) is no
      // change: no new state, so nothing re-renders.
      if (Object.keys(part).every((k) => Object.is(part[k as keyof S], prev[k as keyof S]))) return;
      state = { ...prev, ...part };
      for (const l of [...listeners]) l(state, prev);
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
