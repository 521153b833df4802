// A fake top-level document for the page scripts: a vm context with a window that records what
// the scripts send through fetch and the script-message handler.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const read = (relative) => fs.readFileSync(path.join(root, relative), 'utf8');

// A key that holds every character a text replacement could treat specially.
export const KEY = "rG7.x!k#Zq0-a$&S9=vL2<$'";

// The scripts as the program renders and compiles them in, by page_script_tool (see
// tests/js/CMakeLists.txt), once per key and labels.
const toolPath = process.env.BRISQUEL_PAGE_SCRIPT_TOOL || path.join(root, 'build/tests/js/page_script_tool');
const rendered = new Map();
export function programScripts({ key = KEY, windowLabel = 'main', webviewLabel = 'main' } = {}) {
  const id = JSON.stringify([key, windowLabel, webviewLabel]);
  if (!rendered.has(id)) {
    if (!fs.existsSync(toolPath)) {
      throw new Error(
        `page_script_tool not found at ${toolPath}: build the project first (cmake --build build), ` +
          'or set BRISQUEL_PAGE_SCRIPT_TOOL to the built tool',
      );
    }
    const out = execFileSync(toolPath, [key, windowLabel, webviewLabel], { encoding: 'utf8' });
    rendered.set(id, JSON.parse(out));
  }
  return rendered.get(id);
}

// A minimal element tree for the drag-region script: closest() on the data attribute.
export class FakeElement {
  constructor(attributes = {}, parent = null) {
    this.attributes = attributes;
    this.parentElement = parent;
  }
  closest(selector) {
    const attribute = /^\[([^\]]+)\]$/.exec(selector)[1];
    for (let node = this; node; node = node.parentElement) {
      if (Object.prototype.hasOwnProperty.call(node.attributes, attribute)) {
        return node;
      }
    }
    return null;
  }
}

// options.fetch(url, init) answers transport-1 requests (default: every call answers ok null);
// options.scripts picks what to inject: 'bootstrap' (everything up to the component scripts),
// 'all' (also the component and page API scripts), or a custom list of script texts.
export function createPage(options = {}) {
  const sent = []; // transport-1 requests: { url, method, headers, body }
  const posted = []; // transport-2 texts
  const warnings = [];
  const errors = [];
  const documentListeners = {};
  const window = {
    webkit: { messageHandlers: { ipc: { postMessage: (text) => posted.push(text) } } },
    crypto: options.crypto || globalThis.crypto,
    console: {
      warn: (...args) => warnings.push(args),
      error: (...args) => errors.push(args),
      log: () => {},
    },
    document: {
      addEventListener: (type, listener) => (documentListeners[type] ||= []).push(listener),
    },
    Headers,
    Response,
    setInterval,
    clearInterval,
    setTimeout,
    clearTimeout,
    fetch: async (url, init) => {
      const headers = Object.fromEntries(new Headers(init.headers).entries());
      sent.push({ url, method: init.method, headers, body: init.body });
      const answer = options.fetch
        ? options.fetch(url, init, sent.length)
        : new Response('null', { headers: { 'Content-Type': 'application/json', 'Brisquel-Result': 'ok' } });
      return answer;
    },
  };
  window.window = window;
  window.addEventListener = () => {};
  const context = vm.createContext(window);
  const run = (code) => vm.runInContext(code, context);
  // The value of a page expression, copied into this realm through JSON.
  const json = (code) => JSON.parse(run(`JSON.stringify(${code})`));

  const scripts = Array.isArray(options.scripts) ? options.scripts : standardScripts(options.scripts || 'all');
  for (const script of scripts) {
    run(script);
  }

  // Dispatches a fake DOM event to the document listeners; gives back whether one prevented it.
  const dispatchDocument = (type, fields) => {
    let prevented = false;
    const event = { ...fields, preventDefault: () => (prevented = true) };
    for (const listener of documentListeners[type] || []) {
      listener(event);
    }
    return prevented;
  };

  // Lets pending promise reactions and fetch answers run.
  const settle = () => new Promise((resolve) => setTimeout(resolve, 5));

  return { window, context, run, json, sent, posted, warnings, errors, dispatchDocument, settle };
}

function standardScripts(which) {
  const wrap = (script) => '(function () { ' + script + ' })();';
  const program = programScripts();
  const bootstrap = [
    program.message_bridge,
    program.internals,
    program.bootstrap,
    program.label_metadata,
    program.core_bundle,
  ];
  if (which === 'bootstrap') {
    return bootstrap;
  }
  return [
    ...bootstrap,
    wrap(read('src/webview/js/path_component.js')),
    wrap(read('src/webview/js/event_component.js')),
    wrap(read('src/webview/js/window_component.js')),
    read('config/js/page_api.js'),
    read('config/js/window_state_api.js'),
  ];
}

export function okJson(value) {
  return new Response(JSON.stringify(value), {
    headers: { 'Content-Type': 'application/json', 'Brisquel-Result': 'ok' },
  });
}
