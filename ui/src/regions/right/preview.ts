import { commandWords, envWords, type EnvVar, type QuotingRule } from '../../bridge/commandText';

export type PieceKind = 'exe' | 'flag' | 'val';
export interface Piece {
  kind: PieceKind;
  text: string;
}

/**
 * The command a launch will run, as the system's shell must be given it, in
 * words of styled pieces: each word quoted by the rule, then split at its first
 * "=" (unless it starts with one) into a flag and a value part. The variables
 * set for scrcpy alone (a phone of a remote adb server) come first, in the
 * program's colour.
 */
export function previewWords(
  scrcpyPath: string | null,
  serial: string,
  argv: readonly string[],
  rule: QuotingRule,
  env: readonly EnvVar[] = [],
): Piece[][] {
  const all = commandWords(scrcpyPath, serial, argv, rule, env);
  const setting = envWords(env, rule).length;
  const [program, ...rest] = all.slice(setting);
  const words: Piece[][] = all.slice(0, setting).map((text) => [{ kind: 'exe', text }]);
  words.push([{ kind: 'exe', text: program }]);
  if (serial) words.push([{ kind: 'flag', text: rest[0] }], [{ kind: 'val', text: rest[1] }]);
  for (const word of serial ? rest.slice(2) : rest) {
    const eq = word.indexOf('=');
    words.push(
      eq > 0
        ? [{ kind: 'flag', text: word.slice(0, eq) }, { kind: 'val', text: word.slice(eq) }]
        : [{ kind: 'flag', text: word }],
    );
  }
  return words;
}

/** The copied text: exactly the text the preview shows. */
export function commandText(words: Piece[][]): string {
  return words.map((w) => w.map((p) => p.text).join('')).join(' ');
}
