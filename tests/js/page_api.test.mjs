import assert from 'node:assert/strict';
import { test } from 'node:test';

import { createPage, read } from './page.mjs';

// A page whose invoke calls are answered by `answer(cmd, payload)` and recorded in `calls`.
function mockedPage(answer = () => null) {
  const page = createPage();
  page.calls = [];
  page.window.record = (cmd, payload) => {
    page.calls.push([cmd, JSON.parse(JSON.stringify(payload))]);
    return answer(cmd, payload);
  };
  page.run('brisquel.mocks.mockInvoke((cmd, payload) => record(cmd, payload))');
  return page;
}

// Command names of each component as the shell's permission catalogue lists them.
const catalogueSizes = { app: 15, event: 4, image: 5, menu: 22, path: 8, resources: 1, tray: 12, webview: 18, window: 78 };

test('the command table matches the catalogue: sizes, byte order, no repeats', () => {
  const page = createPage();
  const table = page.json('brisquel.commands');
  assert.deepEqual(
    Object.fromEntries(Object.entries(table).map(([component, commands]) => [component, commands.length])),
    catalogueSizes,
  );
  for (const [component, commands] of Object.entries(table)) {
    const sorted = [...commands].sort((a, b) => (Buffer.from(a) < Buffer.from(b) ? -1 : 1));
    assert.deepEqual(commands, sorted, component);
    assert.equal(new Set(commands).size, commands.length, component);
    for (const command of commands) {
      assert.match(command, /^[a-z]+(_[a-z]+)*$/, `${component}|${command}`);
    }
  }
  for (const granted of ['close', 'hide', 'is_maximized', 'minimize', 'start_dragging', 'toggle_maximize']) {
    assert.ok(table.window.includes(granted), granted);
  }
});

test('the current window sends each window command with its label', async () => {
  const page = mockedPage((cmd) => (cmd === 'plugin:window|is_maximized' ? true : null));
  const methods = {
    minimize: 'minimize',
    unminimize: 'unminimize',
    maximize: 'maximize',
    unmaximize: 'unmaximize',
    toggleMaximize: 'toggle_maximize',
    close: 'close',
    hide: 'hide',
    show: 'show',
    isMaximized: 'is_maximized',
    startDragging: 'start_dragging',
    center: 'center',
    setFocus: 'set_focus',
    title: 'title',
  };
  for (const [method, command] of Object.entries(methods)) {
    page.calls.length = 0;
    const result = await page.run(`brisquel.window.getCurrentWindow().${method}()`);
    assert.deepEqual(page.calls, [[`plugin:window|${command}`, { label: 'main' }]], method);
    assert.equal(result, command === 'is_maximized' ? true : null, method);
  }
});

test('every window command of the table is a method of the window', () => {
  const page = createPage();
  const missing = page.json(`brisquel.commands.window
      .filter((c) => !['create', 'get_all_windows'].includes(c))
      .map((c) => c.replace(/_([a-z])/g, (_m, l) => l.toUpperCase()))
      .filter((m) => typeof brisquel.window.Window.prototype[m] !== 'function')`);
  assert.deepEqual(missing, []);
});

test('arguments travel under their payload keys', async () => {
  const page = mockedPage((cmd) => (cmd.endsWith('inner_size') ? { width: 10, height: 20 } : null));
  const cases = [
    [`brisquel.window.getCurrentWindow().setTitle('Hi')`, 'plugin:window|set_title', { label: 'main', value: 'Hi' }],
    [
      `brisquel.window.getCurrentWindow().setSize(new brisquel.dpi.LogicalSize(900, 600))`,
      'plugin:window|set_size',
      { label: 'main', value: { type: 'Logical', width: 900, height: 600 } },
    ],
    [
      `new brisquel.window.Window('other').monitorFromPoint(3, 4)`,
      'plugin:window|monitor_from_point',
      { label: 'other', x: 3, y: 4 },
    ],
    [`brisquel.path.join('a', 'b', 'c')`, 'plugin:path|join', { paths: ['a', 'b', 'c'] }],
    [`brisquel.path.appDataDir()`, 'plugin:path|resolve_directory', { directory: 'AppData' }],
    [`brisquel.app.getVersion()`, 'plugin:app|version', {}],
    [`brisquel.core.invoke('plugin:x|y', { z: 1 })`, 'plugin:x|y', { z: 1 }],
    [`brisquel.webview.getCurrentWebview().setZoom(1.5)`, 'plugin:webview|set_webview_zoom', { label: 'main', value: 1.5 }],
    [`brisquel.webviewWindow.getCurrentWebviewWindow().hide()`, 'plugin:window|hide', { label: 'main' }],
    [`brisquel.menu.setText(5, 'MenuItem', 'Open')`, 'plugin:menu|set_text', { rid: 5, kind: 'MenuItem', text: 'Open' }],
    [`brisquel.tray.setTooltip(2, 'tip')`, 'plugin:tray|set_tooltip', { rid: 2, tooltip: 'tip' }],
    [`new brisquel.core.Resource(9).close()`, 'plugin:resources|close', { rid: 9 }],
    [`brisquel.event.emit('saved', { n: 1 })`, 'plugin:event|emit', { event: 'saved', payload: { n: 1 } }],
  ];
  for (const [expression, command, payload] of cases) {
    page.calls.length = 0;
    await page.run(expression);
    assert.deepEqual(page.calls, [[command, payload]], expression);
  }
  const size = await page.run(`brisquel.window.getCurrentWindow().innerSize()`);
  assert.equal(size.constructor.name, 'PhysicalSize');
  assert.deepEqual([size.width, size.height], [10, 20]);
});

test('sizes and positions serialise through the hook over the real bridge', async () => {
  const page = createPage();
  await page.run(`brisquel.window.getCurrentWindow().setPosition(new brisquel.dpi.PhysicalPosition(5, -6))`);
  assert.equal(page.sent[0].url, 'ipc://localhost/plugin%3Awindow%7Cset_position');
  assert.deepEqual(JSON.parse(page.sent[0].body), { label: 'main', value: { Physical: { x: 5, y: -6 } } });
  const logical = page.run('new brisquel.dpi.PhysicalSize(300, 150).toLogical(1.5)');
  assert.deepEqual([logical.constructor.name, logical.width, logical.height], ['LogicalSize', 200, 100]);
});

test('listen registers its handler, delivers events and unlistens', async () => {
  const page = mockedPage((cmd) => (cmd === 'plugin:event|listen' ? 41 : null));
  page.run(`events = []; pending = brisquel.event.listen('ping', (e) => events.push(e.payload))`);
  const unlisten = await page.run('pending');
  const [[command, payload]] = page.calls;
  assert.equal(command, 'plugin:event|listen');
  assert.deepEqual(payload.target, { kind: 'any' });
  assert.equal(payload.event, 'ping');
  page.run(`__brisquel.event.dispatch('ping', 'one')`);
  assert.deepEqual(page.json('events'), ['one']);

  page.calls.length = 0;
  await unlisten();
  assert.deepEqual(page.calls, [['plugin:event|unlisten', { event: 'ping', eventId: 41 }]]);
  page.run(`__brisquel.event.dispatch('ping', 'two')`);
  page.run(`__brisquel.runCallback(${payload.handler}, { payload: 'late' })`);
  assert.deepEqual(page.json('events'), ['one'], 'the handler callback is released too');
  assert.equal(page.warnings.length, 1);
});

test('mocks are undone by clear', async () => {
  const page = mockedPage();
  await page.run('brisquel.app.getName()');
  assert.equal(page.calls.length, 1);
  assert.equal(page.sent.length, 0);
  page.run(`brisquel.mocks.mockLabels('other')`);
  assert.equal(page.run('brisquel.window.getCurrentWindow().label'), 'other');
  page.run('brisquel.mocks.clear()');
  assert.equal(page.run('brisquel.window.getCurrentWindow().label'), 'main');
  await page.run('brisquel.app.getName()');
  assert.equal(page.sent.length, 1, 'calls reach the bridge again');
});

test('windowState sends the window-state commands with label and flags', async () => {
  const page = mockedPage();
  assert.deepEqual(page.json('brisquel.windowState.GeometryFlags'), {
    SIZE: 1,
    POSITION: 2,
    MAXIMIZED: 4,
    VISIBLE: 8,
    DECORATIONS: 16,
    FULLSCREEN: 32,
    ALL: 63,
  });
  const cases = [
    [`brisquel.windowState.filename()`, 'plugin:window-state|filename', {}],
    [`brisquel.windowState.restoreState('main', 3)`, 'plugin:window-state|restore_state', { label: 'main', flags: 3 }],
    [`brisquel.windowState.restoreState('other')`, 'plugin:window-state|restore_state', { label: 'other', flags: null }],
    [`brisquel.windowState.restoreStateCurrent(63)`, 'plugin:window-state|restore_state', { label: 'main', flags: 63 }],
    [`brisquel.windowState.saveWindowState(1 | 2)`, 'plugin:window-state|save_window_state', { flags: 3 }],
    [`brisquel.windowState.saveWindowState()`, 'plugin:window-state|save_window_state', { flags: null }],
  ];
  for (const [expression, command, payload] of cases) {
    page.calls.length = 0;
    await page.run(expression);
    assert.deepEqual(page.calls, [[command, payload]], expression);
  }
});

test('the window-state script adds nothing without the global page API', () => {
  const page = createPage({ scripts: [read('config/js/window_state_api.js')] });
  assert.equal(page.run('typeof brisquel'), 'undefined');
});

// The shell's permission catalogue is a C++ table of rows {"core:<component>", "<commands>",
// "<default set>"}, each text possibly split over adjacent literals; the page API's table must name
// the same commands.
test('the command table names exactly the catalogue commands', (t) => {
  let source;
  try {
    source = read('config/permission_catalogue.cpp');
  } catch {
    t.skip('the permission catalogue is not in the tree');
    return;
  }
  const catalogue = {};
  for (const row of source.matchAll(/\{\s*"core:([a-z]+)",((?:\s*"[^"]*")+),((?:\s*"[^"]*")+)\s*\}/g)) {
    const text = [...row[2].matchAll(/"([^"]*)"/g)].map((m) => m[1]).join('');
    catalogue[row[1]] = text.split(/\s+/).filter(Boolean);
  }
  const page = createPage();
  assert.deepEqual(page.json('brisquel.commands'), catalogue);
});
