import { api } from '../bridge/api';
import { BrandBar } from './sidebar/BrandBar';
import { ConnectBox } from './sidebar/ConnectBox';
import { DeviceList } from './sidebar/DeviceList';
import type { SidebarDeps } from './sidebar/actions';
import type { Ops, View } from './types';

export function Sidebar({ s, ops }: { s: View; ops: Ops }) {
  // setRecent is filled in by the connect box, which owns the recent list.
  const deps: SidebarDeps = {
    api,
    flash: ops.flash,
    onRefresh: ops.onRefresh,
    onPickDir: ops.onPickDir,
    setRecent: () => undefined,
  };
  return (
    <aside class="sidebar">
      <BrandBar s={s} ops={ops} />
      <DeviceList s={s} ops={ops} deps={deps} />
      <ConnectBox s={s} deps={deps} onMultiChange={ops.onMultiChange} />
    </aside>
  );
}
