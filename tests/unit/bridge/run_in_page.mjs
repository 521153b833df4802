// Runs answer scripts of the shell the way the page would: each in a fresh script context whose
// `window.__brisquel` records what the script calls. Reads a JSON array of script texts on
// standard input and writes, for each script, the list of its calls as JSON:
//   { "runCallback": id, "data": value }      (an ArrayBuffer anywhere: { "arrayBuffer": [bytes] })
//   { "invoke": command, "payload": value, "options": value }   (answered with "fetched")
//   { "consoleError": text } and { "thrown": text }
import { readFileSync } from 'node:fs';
import vm from 'node:vm';

function plain(value) {
  if (value === undefined) {
    return null;
  }
  return JSON.parse(
    JSON.stringify(value, (key, v) =>
      Object.prototype.toString.call(v) === '[object ArrayBuffer]' ? { arrayBuffer: [...new Uint8Array(v)] } : v,
    ),
  );
}

const scripts = JSON.parse(readFileSync(0, 'utf8'));
const results = [];
for (const script of scripts) {
  const calls = [];
  const page = {
    runCallback: (id, data) => calls.push({ runCallback: id, data: plain(data) }),
    invoke: (command, payload, options) => {
      calls.push({ invoke: command, payload: plain(payload), options: plain(options) });
      return Promise.resolve('fetched');
    },
  };
  const context = { window: { __brisquel: page }, console: { error: (text) => calls.push({ consoleError: String(text) }) } };
  try {
    vm.runInNewContext(script, context);
  } catch (failure) {
    calls.push({ thrown: String(failure) });
  }
  // Lets a fetch's continuation run.
  await new Promise((resolve) => setImmediate(resolve));
  results.push(calls);
}
process.stdout.write(JSON.stringify(results));
