import { afterEach, describe, expect, it } from 'vitest';
import { invoke, messageOf } from '../../src/bridge';

type Global = { window?: unknown };

function installHandler(postMessage: (message: unknown) => Promise<unknown>) {
  (globalThis as Global).window = { webkit: { messageHandlers: { ferrolink: { postMessage } } } };
}

afterEach(() => {
  delete (globalThis as Global).window;
});

describe('bridge', () => {
  it('sends the command and its arguments, resolves with the result', async () => {
    const sent: unknown[] = [];
    installHandler(async (message) => {
      sent.push(message);
      return { sandbox: false, clients: [] };
    });
    await expect(invoke('app_status')).resolves.toEqual({ sandbox: false, clients: [] });
    await invoke('restore_config', { client: 'codex', reviewId: 'r', overwriteModified: false });
    expect(sent).toEqual([
      { cmd: 'app_status', args: {} },
      { cmd: 'restore_config', args: { client: 'codex', reviewId: 'r', overwriteModified: false } },
    ]);
  });

  const failures: [string, unknown, string][] = [
    ['an Error gives its message', new Error('正在处理另一个操作，请稍候。'), '正在处理另一个操作，请稍候。'],
    ['a string stays the message', '请先获取可用模型。', '请先获取可用模型。'],
    ['an Error without a message gives the fallback', new Error(''), '后备'],
    ['an object gives the fallback', { code: 1 }, '后备'],
    ['undefined gives the fallback', undefined, '后备'],
  ];
  it.each(failures)('%s', async (_, rejection, shown) => {
    installHandler(() => Promise.reject(rejection));
    const failure = await invoke('discover_models').catch((caught: unknown) => caught);
    expect(messageOf(failure, '后备')).toBe(shown);
  });

  it('without the window handler rejects with no message', async () => {
    (globalThis as Global).window = {};
    const failure = await invoke('app_status').catch((caught: unknown) => caught);
    expect(messageOf(failure, '后备')).toBe('后备');
  });
});
