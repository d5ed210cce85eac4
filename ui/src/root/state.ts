import type { Device, DeviceInfo, Session, ToolPaths } from '../bridge/contract';
import type { Lang } from '../i18n';
import { checkArgv, systemOf, type Problem, type Target } from '../options/check';
import { buildArgv, matchingPreset, type OptionValues } from '../options/values';
import { versionOfReport } from '../options/versions';
import { factsHint, notReadyReason } from '../regions/sidebar/deviceState';
import type { CloseChoice } from '../storage';
import type { Toast } from './toast';
import { findDevice } from './deviceKey';

/** A yes/no question the page puts before a step the user rarely means. */
export interface Question {
  title: string;
  text: string;
  confirm: string;
}

export interface RootState {
  paths: ToolPaths | null;
  devices: Device[];
  /** The selected device's key (see deviceKey); `multi` holds the ticked ones' keys. */
  selected: string | null;
  info: DeviceInfo | null;
  /** The device (key, see deviceKey) `info` was read for; differs from `selected` while the new device's facts load. */
  infoSerial: string | null;
  /** Why the facts of `infoSerial` could not be read (adb missing, hung, not startable); null otherwise. */
  infoError: string | null;
  /** Each phone's own model name (ro.product.model), by device key, as its facts were read. */
  models: Record<string, string>;
  values: OptionValues;
  activePreset: string;
  sessions: Session[];
  toast: Toast | null;
  /** Exit codes of sessions that ended on their own with a non-zero code, by session id. */
  exitCodes: Record<number, number>;
  busy: boolean;
  activeGroup: string;
  dark: boolean;
  multi: string[];
  multiMode: boolean;
  /** Files are being dragged over the window. */
  dragOver: boolean;
  /** The window asked to close while sessions run, and the page is asking the user. */
  closing: boolean;
  /** What closing with sessions running does (remembered). */
  closeChoice: CloseChoice;
  /** The yes/no question shown, if any. */
  question: Question | null;
  /** How far each running batch has come, by job name. */
  batchProgress: Record<string, { done: number; total: number }>;
  /** The language the page's texts are in (the texts module holds the same). */
  lang: Lang;
}

export function initialState(values: OptionValues, dark: boolean, closeChoice: CloseChoice = 'ask',
  lang: Lang = 'zh',
): RootState {
  return {
    paths: null,
    devices: [],
    selected: null,
    info: null,
    infoSerial: null,
    infoError: null,
    models: {},
    values,
    // Marked only when the restored values are exactly a preset's.
    activePreset: matchingPreset(values),
    sessions: [],
    toast: null,
    exitCodes: {},
    busy: false,
    activeGroup: 'connect',
    dark,
    multi: [],
    multiMode: false,
    dragOver: false,
    closing: false,
    closeChoice,
    question: null,
    batchProgress: {},
    lang,
  };
}

export interface Derived {
  /** The found scrcpy (its version, unknown until get_paths answers) and this system. */
  target: Target;
  argv: string[];
  /** Why scrcpy would refuse `argv`; a launch is refused while any is left. */
  problems: Problem[];
  /** The facts of the selected device, or null while none are known for it. */
  selectedInfo: DeviceInfo | null;
  /** True from a change of selection until the new device's facts have been answered. */
  infoLoading: boolean;
  /** What the facts area says instead of facts: the device's state, or why they could not be read. */
  infoNote: string | null;
  canLaunch: boolean;
  /** Why the selected device cannot be launched or captured now; null when it can. */
  notReady: string | null;
  scrcpyPath: string | null;
  /** The selected device's serial and adb server ('' for the local one). */
  serial: string;
  server: string;
}

/** The scrcpy commands are composed for: the found one's version, and this system. */
export function targetOf(paths: ToolPaths | null, userAgent: string = navigator.userAgent): Target {
  return { version: versionOfReport(paths?.version), ...systemOf(userAgent) };
}

export function derive(s: RootState): Derived {
  const target = targetOf(s.paths);
  const argv = buildArgv(s.values, target);
  const device = findDevice(s.devices, s.selected);
  const notReady = notReadyReason(device);
  const loading = s.selected !== null && s.infoSerial !== s.selected;
  return {
    target,
    argv,
    problems: checkArgv(argv, target),
    selectedInfo: selectedInfo(s),
    infoLoading: loading && !notReady,
    infoNote: device && notReady ? factsHint(device.state) : !loading && s.selected !== null ? s.infoError : null,
    canLaunch: s.selected !== null && !!s.paths?.dir && notReady === null,
    notReady,
    scrcpyPath: s.paths?.scrcpy ?? null,
    serial: device?.serial ?? '',
    server: device?.server ?? '',
  };
}

/** Device facts only ever belong to the device they were read for. */
export function selectedInfo(s: Pick<RootState, 'info' | 'infoSerial' | 'selected'>): DeviceInfo | null {
  return s.selected !== null && s.infoSerial === s.selected ? s.info : null;
}
