// Debian's Chromium, driven by playwright-core (which downloads no browser of its own), and the
// scripted stand-in for the window's message handler. The page's own bridge code runs unchanged;
// the stand-in records every call and answers from a table the test sets, or holds an answer
// until the test releases it.
import { chromium } from 'playwright-core';

const ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

/** Installed before any page script runs. `answers` maps a command to its answer form (harness.mjs), null: no handler. */
export function installFakeHandler(answers) {
  const fake = { calls: [], held: [], answers, violations: [] };
  window.__fake = fake;
  document.addEventListener('securitypolicyviolation', (event) => {
    fake.violations.push(`${event.violatedDirective} ${event.blockedURI}`);
  });
  if (answers === null) return;
  const copy = (value) => (value === undefined ? undefined : JSON.parse(JSON.stringify(value)));
  window.webkit = {
    messageHandlers: {
      ferrolink: {
        postMessage(message) {
          fake.calls.push(copy(message));
          const scripted = fake.answers[message.cmd];
          const next = Array.isArray(scripted?.sequence) ? scripted.sequence.shift() : scripted;
          return new Promise((resolve, reject) => {
            const settle = (reply) => {
              if (reply && typeof reply === 'object' && 'error' in reply && Object.keys(reply).length === 1) {
                reject(new Error(reply.error));
              } else if (reply && typeof reply === 'object' && 'rejectWith' in reply) {
                reject(reply.rejectWith);
              } else if (reply && typeof reply === 'object' && 'result' in reply) {
                resolve(copy(reply.result));
              } else {
                reject(new Error(`no scripted answer for ${message.cmd}`));
              }
            };
            if (next && next.hold) fake.held.push({ message: copy(message), settle });
            else settle(next);
          });
        },
      },
    },
  };
}

export function launchChromium() {
  return chromium.launch({ executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium', args: ARGS });
}
