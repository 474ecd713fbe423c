// The page's only door to the system: the window shell's script-message handler.
// Outside the shell (an ordinary browser) it does not exist and the page calls nothing.

const HANDLER_NAME = 'ferrolink';

interface MessageHandler {
  postMessage(message: { cmd: string; args: Record<string, unknown> }): Promise<unknown>;
}

type WebkitWindow = { webkit?: { messageHandlers?: Record<string, MessageHandler | undefined> } };

function messageHandler(): MessageHandler | undefined {
  return (window as unknown as WebkitWindow).webkit?.messageHandlers?.[HANDLER_NAME];
}

/** True inside the desktop window; decided once, at start. */
export const inShell: boolean = typeof window !== 'undefined' && messageHandler() !== undefined;

/**
 * Calls one command. Resolves with its result; rejects with the system's message as a string,
 * or with something else when no message came back (the caller shows its fallback text).
 */
export async function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const handler = messageHandler();
  if (!handler) throw new Error('no bridge');
  try {
    return (await handler.postMessage({ cmd, args })) as T;
  } catch (failure) {
    // WebKit rejects with an Error carrying the system's message; anything else carries none.
    throw failure instanceof Error && failure.message !== '' ? failure.message : failure;
  }
}

/** The message of a failed call, or the fallback text when the failure carries none. */
export function messageOf(failure: unknown, fallback: string): string {
  return typeof failure === 'string' && failure !== '' ? failure : fallback;
}
