// Runs the address rule's cases (cases.json) through the station dialog of the page in front of
// it, as a user would: open the custom station named arguments[0] for editing, type one address,
// save, and read what was stored or the message the dialog shows.
//
// Written as the body of a WebDriver asynchronous script, so that the same text runs in the
// window's WebKit (tests/window) and in Chromium (tests/browser): arguments[0] is the station's
// name, arguments[1] the cases, the last argument the callback. It answers
// {passed, failed: [{typed, expected, got}]}.
const [stationName, cases] = arguments;
const done = arguments[arguments.length - 1];

// "{X*N}" in a case stands for N copies of X, so that long addresses stay readable in the table.
const expand = (text) => text.replace(/\{([^*{}]+)\*(\d+)\}/gu, (_, unit, times) => unit.repeat(Number(times)));
const shorten = (text) => (text.length > 120 ? `${text.slice(0, 100)}…(${text.length} characters)` : text);
const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

async function until(find) {
  for (let attempt = 0; attempt < 500; attempt++) {
    const found = find();
    if (found) return found;
    await new Promise((resolve) => setTimeout(resolve, 4));
  }
  throw new Error('the station dialog did not answer');
}

// The page's input handlers see the value as if typed: set through the element's own setter.
function enter(input, value) {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
  input.dispatchEvent(new Event('input', { bubbles: true }));
}

function storedAddress() {
  const record = JSON.parse(localStorage.getItem('ferrolink.stations.v1'));
  return record?.custom.find((station) => station.name === stationName)?.baseUrl ?? '(not in storage)';
}

async function outcomeOf(typed) {
  document.querySelector(`button[aria-label="编辑 ${stationName}"]`).click();
  const dialog = await until(() => document.querySelector('[role=dialog]'));
  enter(dialog.querySelector('input[type=url]'), typed);
  await tick();
  dialog.querySelector('button[type=submit]').click();
  const outcome = await until(() => {
    const open = document.querySelector('[role=dialog]');
    if (!open) return { baseUrl: storedAddress() };
    const alert = open.querySelector('[role=alert]');
    return alert && { message: alert.textContent };
  });
  if (outcome.message !== undefined) {
    [...document.querySelectorAll('[role=dialog] button')].find((button) => button.textContent === '取消').click();
    await until(() => !document.querySelector('[role=dialog]'));
  }
  return outcome;
}

(async () => {
  const failed = [];
  let passed = 0;
  for (const rule of cases) {
    const typed = expand(rule.typed);
    const expected = rule.message ?? expand(rule.baseUrl);
    const outcome = await outcomeOf(typed);
    const got = outcome.message ?? outcome.baseUrl;
    if (got === expected && ('message' in rule) === ('message' in outcome)) passed++;
    else failed.push({ typed: shorten(rule.typed), expected: shorten(expected), got: shorten(String(got)) });
  }
  done({ passed, failed });
})().catch((error) => done({ passed: 0, failed: [{ typed: '', expected: '', got: String(error) }] }));
