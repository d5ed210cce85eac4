import type { Root } from '../root/controller';
import type { useRootState } from '../root/useRoot';

/** What every region reads: the root's state with its derived values. */
export type View = ReturnType<typeof useRootState>;
export type Ops = Root['ops'];
