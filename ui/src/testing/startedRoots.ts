import { afterEach, beforeEach, vi } from 'vitest';
import type { Api } from '../bridge/api';
import { createRoot } from '../root/controller';

/** Lets pending promise callbacks run without moving fake time. */
export const settle = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};

/**
 * Registers, for the calling test file, fake timers and an empty local storage
 * for each test, and stops every root a test started once it ends. Answers the
 * function that starts a root on a (fake) backend.
 */
export function startedRoots(): (api: Api) => ReturnType<typeof createRoot> {
  let stops: Array<() => void> = [];
  beforeEach(() => {
    vi.useFakeTimers();
    localStorage.clear();
  });
  afterEach(() => {
    stops.forEach((s) => s());
    stops = [];
    vi.useRealTimers();
  });
  return (api) => {
    const root = createRoot(api);
    stops.push(root.start());
    return root;
  };
}
