export type PieceKind = 'exe' | 'flag' | 'val';
export interface Piece {
  kind: PieceKind;
  text: string;
}

/**
 * The command a launch will run, as words of styled pieces. An element is split
 * at its first "=" (unless it starts with one) into a flag and a value part.
 */
export function previewWords(scrcpyPath: string | null, serial: string, argv: readonly string[]): Piece[][] {
  const words: Piece[][] = [[{ kind: 'exe', text: scrcpyPath ? `"${scrcpyPath}"` : 'scrcpy' }]];
  if (serial) words.push([{ kind: 'flag', text: '-s' }], [{ kind: 'val', text: serial }]);
  for (const el of argv) {
    const eq = el.indexOf('=');
    words.push(
      eq > 0
        ? [{ kind: 'flag', text: el.slice(0, eq) }, { kind: 'val', text: el.slice(eq) }]
        : [{ kind: 'flag', text: el }],
    );
  }
  return words;
}

/** The copied text: exactly the text the preview shows. */
export function commandText(words: Piece[][]): string {
  return words.map((w) => w.map((p) => p.text).join('')).join(' ');
}
