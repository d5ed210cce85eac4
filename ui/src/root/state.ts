import type { Device, DeviceInfo, Session, ToolPaths } from '../bridge/records';
import { buildArgv, type OptionValues } from '../options/values';

export interface RootState {
  paths: ToolPaths | null;
  devices: Device[];
  selected: string | null;
  info: DeviceInfo | null;
  values: OptionValues;
  activePreset: string;
  sessions: Session[];
  toast: string | null;
  busy: boolean;
  activeGroup: string;
  dark: boolean;
  multi: string[];
  multiMode: boolean;
}

export function initialState(values: OptionValues, dark: boolean): RootState {
  return {
    paths: null,
    devices: [],
    selected: null,
    info: null,
    values,
    activePreset: 'default',
    sessions: [],
    toast: null,
    busy: false,
    activeGroup: 'connect',
    dark,
    multi: [],
    multiMode: false,
  };
}

export interface Derived {
  argv: string[];
  canLaunch: boolean;
  scrcpyPath: string | null;
  serial: string;
}

export function derive(s: RootState): Derived {
  return {
    argv: buildArgv(s.values),
    canLaunch: s.selected !== null && !!s.paths?.dir,
    scrcpyPath: s.paths?.scrcpy ?? null,
    serial: s.selected ?? '',
  };
}
