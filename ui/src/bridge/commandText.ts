// The command a launch runs, as text for the system's shell: each argument
// written so that the shell gives it back unchanged. The backend's
// build_command writes the same text by the same rules; a table of cases
// shared with the backend's tests (tests/command_text_cases.json) holds both
// sides to it.

export type QuotingRule = 'posix' | 'windows';

/** The rule of the system the page runs on: the Windows command line under WebView2, a POSIX shell elsewhere. */
export function nativeQuoting(userAgent: string = navigator.userAgent): QuotingRule {
  return /Windows/i.test(userAgent) ? 'windows' : 'posix';
}

const POSIX_SAFE = /^[A-Za-z0-9_@%+=:,./-]+$/;

/** A POSIX shell word: bare when only safe characters, else in single quotes, each ' written as '\''. */
export function posixQuoted(arg: string): string {
  if (POSIX_SAFE.test(arg)) return arg;
  return `'${arg.replaceAll("'", "'\\''")}'`;
}

/**
 * A Windows command-line argument (the C runtime's and CommandLineToArgvW's
 * splitting): quoted when empty or holding white space or a quote; inside the
 * quotes, backslashes are doubled only where a quote (or the closing quote)
 * follows them, and each quote is escaped.
 */
export function windowsQuoted(arg: string): string {
  if (arg !== '' && !/[ \t\n\v"]/.test(arg)) return arg;
  let out = '"';
  let backslashes = 0;
  for (const c of arg) {
    if (c === '\\') {
      backslashes += 1;
      continue;
    }
    out += '\\'.repeat(c === '"' ? backslashes * 2 + 1 : backslashes) + c;
    backslashes = 0;
  }
  return `${out}${'\\'.repeat(backslashes * 2)}"`;
}

export function quoted(arg: string, rule: QuotingRule): string {
  return rule === 'posix' ? posixQuoted(arg) : windowsQuoted(arg);
}

/** The program's word: on Windows always in double quotes, as the launch writes it. */
export function programWord(path: string | null, rule: QuotingRule): string {
  if (!path) return 'scrcpy';
  return rule === 'windows' ? `"${path}"` : posixQuoted(path);
}

/** A variable set for scrcpy alone: [name, value] (a value never holds a double quote). */
export type EnvVar = readonly [name: string, value: string];

/**
 * The words that set the variables before the program: for a POSIX shell one
 * assignment word each, the value quoted; for the command prompt, which has no
 * assignment for one command, `set "NAME=value" &&` (the quotes keep the space
 * before && out of the value).
 */
export function envWords(env: readonly EnvVar[], rule: QuotingRule): string[] {
  return env.flatMap(([name, value]) =>
    rule === 'posix' ? [`${name}=${posixQuoted(value)}`] : ['set', `"${name}=${value}"`, '&&'],
  );
}

/** The words of the command line: the variables, the program, "-s" and the serial when there is one, then every argument. */
export function commandWords(
  program: string | null,
  serial: string,
  args: readonly string[],
  rule: QuotingRule,
  env: readonly EnvVar[] = [],
): string[] {
  return [
    ...envWords(env, rule),
    programWord(program, rule),
    ...(serial ? ['-s', quoted(serial, rule)] : []),
    ...args.map((a) => quoted(a, rule)),
  ];
}
