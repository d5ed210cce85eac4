import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { commandText, previewWords } from './preview';
import { nativeQuoting, type QuotingRule } from '../../bridge/commandText';

// The backend's tests read the same table: both sides write these texts.
interface Case {
  name: string;
  program: string | null;
  serial: string;
  args: string[];
  env?: [string, string][];
  posix: string;
  windows: string;
}
const table = JSON.parse(readFileSync(resolve(__dirname, '../../../../tests/command_text_cases.json'), 'utf8')) as {
  cases: Case[];
};

describe('command preview', () => {
  it.each(table.cases.flatMap((c) => (['posix', 'windows'] as QuotingRule[]).map((rule) => [c.name, rule, c] as const)))(
    '%s (%s) is the backend’s text',
    (_name, rule, c) => {
      expect(commandText(previewWords(c.program, c.serial, c.args, rule, c.env))).toBe(c[rule]);
    },
  );

  it('splits each quoted word at its first "=" only, for the colours', () => {
    const words = previewWords(null, '', ['--crop=1080:1080:0:0', '--no-audio', '=odd', '--a=b=c', '--t=a b'], 'posix');
    expect(words.slice(1)).toEqual([
      [{ kind: 'flag', text: '--crop' }, { kind: 'val', text: '=1080:1080:0:0' }],
      [{ kind: 'flag', text: '--no-audio' }],
      [{ kind: 'flag', text: '=odd' }],
      [{ kind: 'flag', text: '--a' }, { kind: 'val', text: '=b=c' }],
      [{ kind: 'flag', text: "'--t" }, { kind: 'val', text: "=a b'" }],
    ]);
  });

  it.each([
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Edg/120.0', 'windows'],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)', 'posix'],
  ])('the web view %s quotes by the %s rule', (agent, rule) => {
    expect(nativeQuoting(agent)).toBe(rule);
  });
});
