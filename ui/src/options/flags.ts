import { OPTIONS } from './catalogue';
import type { OptionDef } from './types';

/**
 * The flag written on the command line: the first comma-separated piece that
 * is a long form ("-b, --video-bit-rate" → "--video-bit-rate"), else the first piece.
 */
export function emittedFlag(flag: string): string {
  const pieces = flag.split(',').map((p) => p.trim());
  return pieces.find((p) => p.startsWith('--')) ?? pieces[0];
}

const byEmitted = new Map<string, OptionDef>(OPTIONS.map((o) => [emittedFlag(o.flag), o]));

/** Presets name options by emitted flag; this maps such a key back to its option. */
export function optionByEmittedFlag(emitted: string): OptionDef | undefined {
  return byEmitted.get(emitted);
}
