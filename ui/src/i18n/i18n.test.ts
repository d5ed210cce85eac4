import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { CATALOGUES, placeholders, setLang, t, type TextKey } from '.';
import { groupLabel, optionDesc, optionLabel, OPTION_TEXTS, presetDesc, presetName } from './options';
import { zh } from './zh';
import { GROUPS, OPTIONS } from '../options/catalogue';
import { PRESETS } from '../options/presets';
import { loadLang, saveLang } from '../storage';

const HAN = /\p{Script=Han}/u;
const keys = Object.keys(zh) as TextKey[];
const forms = (text: string | { one: string; other: string }) => (typeof text === 'string' ? [text] : [text.one, text.other]);

afterEach(() => setLang('zh'));

describe('text catalogues', () => {
  it.each(Object.entries(CATALOGUES))('%s has every key, none empty, with the Chinese placeholders in every form', (_, cat) => {
    expect(Object.keys(cat).sort()).toEqual([...keys].sort());
    for (const key of keys) {
      for (const form of forms(cat[key])) {
        expect(form.trim(), key).not.toBe('');
        expect(placeholders(form), key).toEqual(placeholders(zh[key]));
      }
    }
  });

  it('has no Chinese left in the English texts', () => {
    const left = keys.filter((k) => forms(CATALOGUES.en[k]).some((f) => HAN.test(f)));
    expect(left).toEqual([]);
  });

  it('keeps the Chinese texts as they were', () => {
    // A sample across the page, as the page showed them before there was a second language.
    const cases: Array<[TextKey, Record<string, string | number> | undefined, string]> = [
      ['drop.checkedDevices', { n: 3 }, '3 台已勾选的设备'],
      ['panel.versionOld', { found: 'scrcpy 2.4', floor: '2.7', n: 12 },
        '找到的 scrcpy 是 scrcpy 2.4，Kestrix 需要 scrcpy ≥ 2.7。它缺少的 12 个参数已停用（各行标明所需版本），预设里的这些设置会被略去，部分查询不可用；其余参数的组合规则按 2.7 及更新版本检查。请换用较新的 scrcpy。'],
      ['launch.start', undefined, ' 启动投屏'],
      ['sessions.crashed', { code: 1 }, '已退出 (代码 1)'],
      ['session.exitedHead', { id: 3, title: ' Pixel 8', code: 2 }, '会话 #3 Pixel 8 已退出 (代码 2)'],
      ['state.notReady', { state: '未授权', hint: '请在手机上允许 USB 调试' }, '设备未就绪（未授权）：请在手机上允许 USB 调试'],
      ['connect.restartQuestion', undefined,
        '重启 adb 会断开所有无线设备，也会断开其他程序（如 Android Studio）与 adb 的连接。之后会自动重连已连接的无线设备。确定重启吗？'],
      ['outcome.head', { label: '唤醒', ok: 2, n: 3 }, '唤醒: 2/3 成功'],
      ['qr.noScan', { n: 2 }, '2 分钟内没有手机扫码，已停止等待。请在手机的“无线调试”中选择“使用二维码配对设备”后重试。'],
      ['form.integer', { min: 0, max: 65535 }, '需要整数（0 到 65535）'],
      ['rule.noControl', { what: '熄屏' }, '禁用控制（--no-control）时不能熄屏'],
      ['session.signalledHead', { id: 3, title: '', signal: 9, code: 137 }, '会话 #3 被信号 9 终止 (代码 137)'],
      ['close.runningBackground', { n: 3, background: 1 }, '还有 3 个会话在运行（其中 1 个在后台，没有镜像窗口）。'],
      ['batch.progress', { done: 4, total: 100 }, '进度 4/100'],
    ];
    for (const [key, params, text] of cases) expect(t(key, params), key).toBe(text);
  });

  it.each([
    [1, 'Installing on 1 device…'],
    [2, 'Installing on 2 devices…'],
    [0, 'Installing on 0 devices…'],
  ])('writes counted English texts per count (%i)', (n, text) => {
    setLang('en');
    expect(t('connect.installing', { n })).toBe(text);
    // Chinese has one form for every count.
    expect(t('connect.installing', { n }, 'zh')).toBe(`正在安装到 ${n} 台设备…`);
  });

  it('fills placeholders as given and leaves unknown ones standing', () => {
    expect(t('drop.detail', { path: '/sdcard/Download/' })).toBe('APK 将被安装；其他文件和文件夹复制到 /sdcard/Download/');
    // A count is not regrouped: the texts read as they always did.
    expect(t('drop.refused', { n: 1234 })).toBe('1234 项不是本机上的文件，已忽略');
    expect(t('drop.detail')).toBe('APK 将被安装；其他文件和文件夹复制到 {path}');
    // A value that looks like a placeholder is not filled again.
    expect(t('drop.target', { name: '{n}' })).toBe('目标：{n}');
  });
});

describe('option catalogue texts', () => {
  it('names every option, group and preset in English, without Chinese', () => {
    const en = OPTION_TEXTS.en;
    expect(Object.keys(en.options).sort()).toEqual(OPTIONS.map((o) => o.flag).sort());
    expect(Object.keys(en.groups).sort()).toEqual(GROUPS.map((g) => g.key).sort());
    expect(Object.keys(en.presets).sort()).toEqual(PRESETS.map((p) => p.id).sort());
    // Hints in words are translated; hints that are values stay as they are.
    const worded = OPTIONS.filter((o) => HAN.test(o.placeholder ?? '')).map((o) => o.flag);
    expect(Object.keys(en.placeholders).sort()).toEqual(worded.sort());
    const all = [
      ...Object.values(en.options).flat(), ...Object.values(en.groups), ...Object.values(en.presets).flat(),
      ...Object.values(en.placeholders),
    ];
    expect(all.filter((s) => s.trim() === '' || HAN.test(s))).toEqual([]);
  });

  it('gives the catalogue its own Chinese texts, and the English ones when English is chosen', () => {
    const opt = OPTIONS.find((o) => o.flag === '--max-fps')!;
    const group = GROUPS.find((g) => g.key === 'display')!;
    const preset = PRESETS.find((p) => p.id === 'record')!;
    expect([optionLabel(opt), optionDesc(opt), groupLabel(group), presetName(preset), presetDesc(preset)]).toEqual([
      '最大帧率', '限制采集帧率（Android 10+ 官方支持）', '虚拟显示', '录制模式', '后台录制，不显示窗口',
    ]);
    setLang('en');
    expect([optionLabel(opt), groupLabel(group), presetName(preset)]).toEqual(['Max frame rate', 'Virtual display', 'Recording']);
  });
});

describe('stored language', () => {
  const memory = (init: Record<string, string> = {}) => {
    const data = new Map(Object.entries(init));
    return { data, getItem: (k: string) => data.get(k) ?? null, setItem: (k: string, v: string) => void data.set(k, v) };
  };

  it.each([
    ['nothing stored', {}, 'zh'],
    ['English', { 'kx.lang': 'en' }, 'en'],
    ['Chinese', { 'kx.lang': 'zh' }, 'zh'],
    ['anything else', { 'kx.lang': 'fr' }, 'zh'],
  ])('reads %s as its language', (_, init, lang) => {
    expect(loadLang(memory(init))).toBe(lang);
  });

  it('keeps the language in its own entry, apart from the others', () => {
    const store = memory({ 'kx.theme': 'dark' });
    saveLang('en', store);
    expect(Object.fromEntries(store.data)).toEqual({ 'kx.theme': 'dark', 'kx.lang': 'en' });
    expect(loadLang(null)).toBe('zh');
  });
});

describe('texts the page recognises from the backend', () => {
  // The backend's own tables, as the C++ sources give them.
  const backend = (lang: 'zh' | 'en') => {
    const source = readFileSync(resolve(__dirname, `../../../src/platform/texts_${lang}.cpp`), 'utf8');
    return Object.fromEntries([...source.matchAll(/\{Text::(\w+),\s*"((?:[^"\\]|\\.)*)"\}/g)].map((m) => [m[1], m[2]]));
  };

  it.each(['zh', 'en'] as const)('begin the same way in both layers (%s)', (lang) => {
    const texts = backend(lang);
    const cases: Array<[TextKey, string[]]> = [
      ['qr.pairFailedPrefix', ['PairFailed', 'PairWrongCode']],
      ['qr.connectFailedPrefix', ['ConnectFailed']],
      ['connect.notReconnectedPrefix', ['NotReconnected']],
    ];
    for (const [key, ids] of cases)
      for (const id of ids) expect(texts[id], id).toMatch(new RegExp(`^${t(key, undefined, lang)}`));
  });
});
