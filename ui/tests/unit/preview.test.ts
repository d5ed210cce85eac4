import { describe, expect, it } from 'vitest';
import { commandText, previewWords } from '../../src/regions/right/preview';

describe('command preview', () => {
  it('splits each element at its first "=" only', () => {
    const words = previewWords(null, '', ['--crop=1080:1080:0:0', '--no-audio', '=odd', '--a=b=c']);
    expect(words.slice(1)).toEqual([
      [{ kind: 'flag', text: '--crop' }, { kind: 'val', text: '=1080:1080:0:0' }],
      [{ kind: 'flag', text: '--no-audio' }],
      [{ kind: 'flag', text: '=odd' }],
      [{ kind: 'flag', text: '--a' }, { kind: 'val', text: '=b=c' }],
    ]);
  });

  it.each([
    [null, '', [], 'scrcpy'],
    ['', 'S', ['--otg'], 'scrcpy -s S --otg'],
    ['C:\\Program Files\\scrcpy\\scrcpy.exe', '', ['--max-size=0'], '"C:\\Program Files\\scrcpy\\scrcpy.exe" --max-size=0'],
    ['/opt/scrcpy/scrcpy', 'A:5555', ['--window-title=我的 手机'], '"/opt/scrcpy/scrcpy" -s A:5555 --window-title=我的 手机'],
  ])('path %j, serial %j → %j', (path, serial, argv, text) => {
    expect(commandText(previewWords(path, serial, argv))).toBe(text);
  });
});
