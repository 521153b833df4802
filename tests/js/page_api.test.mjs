import assert from 'node:assert/strict';
import { test } from 'node:test';

import { createPage, programScripts, read } from './page.mjs';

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

test('the command table names exactly the commands of the catalogue the program holds', () => {
  const page = createPage();
  assert.deepEqual(page.json('brisquel.commands'), programScripts().commands);
});

// Every wrapper written by hand rather than made from the command table: what it sends and what
// its promise gives back for a given answer of the shell. A table-made function of the same name
// must not replace any of them.
test('every hand-written wrapper sends its command and shapes its answer', async () => {
  const answers = {
    'plugin:app|default_window_icon': 7,
    'plugin:window|get_all_windows': ['main', 'other'],
    'plugin:webview|get_all_webviews': ['main'],
    'plugin:window|inner_size': { width: 10, height: 20 },
    'plugin:window|outer_size': { width: 12, height: 24 },
    'plugin:window|inner_position': { x: 1, y: 2 },
    'plugin:window|outer_position': { x: -3, y: 4 },
    'plugin:webview|webview_position': { x: 5, y: 6 },
    'plugin:webview|webview_size': { width: 30, height: 40 },
    'plugin:image|new': 11,
    'plugin:image|from_bytes': 12,
    'plugin:image|from_path': 13,
    'plugin:image|rgba': [1, 2, 3, 4],
    'plugin:image|size': { width: 1, height: 1 },
    'plugin:event|listen': 5,
  };
  // The result as plain data, with the class name of an object that has one of its own.
  const shape = `(value) => value === null || typeof value !== 'object' ? value :
      Array.isArray(value) ? value.map((v) => (v && v.constructor.name !== 'Object' ? [v.constructor.name, { ...v }] : v)) :
      [value.constructor.name, value instanceof Uint8Array ? Array.from(value) : { ...value }]`;
  const W = 'brisquel.window.getCurrentWindow()';
  const V = 'brisquel.webview.getCurrentWebview()';
  const cases = [
    ['brisquel.app.defaultWindowIcon()', 'plugin:app|default_window_icon', {}, ['Image', { rid: 7 }]],
    ['brisquel.app.getVersion()', 'plugin:app|version', {}, null],
    ['brisquel.app.getName()', 'plugin:app|name', {}, null],
    ['brisquel.app.getShellVersion()', 'plugin:app|shell_version', {}, null],
    ['brisquel.app.getIdentifier()', 'plugin:app|identifier', {}, null],
    ['brisquel.app.getBundleType()', 'plugin:app|bundle_type', {}, null],
    ['brisquel.app.show()', 'plugin:app|app_show', {}, null],
    ['brisquel.app.hide()', 'plugin:app|app_hide', {}, null],
    [`brisquel.app.setTheme('dark')`, 'plugin:app|set_app_theme', { theme: 'dark' }, null],
    ['brisquel.app.setDockVisibility(false)', 'plugin:app|set_dock_visibility', { visible: false }, null],
    ['brisquel.app.fetchDataStoreIdentifiers()', 'plugin:app|fetch_data_store_identifiers', {}, null],
    [`brisquel.app.removeDataStore('u')`, 'plugin:app|remove_data_store', { uuid: 'u' }, null],
    ['brisquel.app.supportsMultipleWindows()', 'plugin:app|supports_multiple_windows', {}, null],
    [`brisquel.event.emit('e', 1)`, 'plugin:event|emit', { event: 'e', payload: 1 }, null],
    [`brisquel.event.emitTo('other', 'e', 2)`, 'plugin:event|emit_to',
      { target: { kind: 'label', label: 'other' }, event: 'e', payload: 2 }, null],
    ['brisquel.image.Image.new([0, 0, 0, 255], 1, 1)', 'plugin:image|new',
      { rgba: [0, 0, 0, 255], width: 1, height: 1 }, ['Image', { rid: 11 }]],
    ['brisquel.image.Image.fromBytes([9])', 'plugin:image|from_bytes', { bytes: [9] }, ['Image', { rid: 12 }]],
    [`brisquel.image.Image.fromPath('/i.png')`, 'plugin:image|from_path', { path: '/i.png' }, ['Image', { rid: 13 }]],
    ['new brisquel.image.Image(4).rgba()', 'plugin:image|rgba', { rid: 4 }, ['Uint8Array', [1, 2, 3, 4]]],
    ['new brisquel.image.Image(4).size()', 'plugin:image|size', { rid: 4 }, ['Object', { width: 1, height: 1 }]],
    ['new brisquel.core.Resource(9).close()', 'plugin:resources|close', { rid: 9 }, null],
    ['brisquel.path.homeDir()', 'plugin:path|resolve_directory', { directory: 'Home' }, null],
    ['brisquel.window.getAllWindows()', 'plugin:window|get_all_windows', {},
      [['Window', { label: 'main' }], ['Window', { label: 'other' }]]],
    [`brisquel.window.Window.getByLabel('other')`, 'plugin:window|get_all_windows', {}, ['Window', { label: 'other' }]],
    [`brisquel.window.Window.getByLabel('none')`, 'plugin:window|get_all_windows', {}, null],
    [`${W}.innerSize()`, 'plugin:window|inner_size', { label: 'main' },
      ['PhysicalSize', { type: 'Physical', width: 10, height: 20 }]],
    [`${W}.outerSize()`, 'plugin:window|outer_size', { label: 'main' },
      ['PhysicalSize', { type: 'Physical', width: 12, height: 24 }]],
    [`${W}.innerPosition()`, 'plugin:window|inner_position', { label: 'main' },
      ['PhysicalPosition', { type: 'Physical', x: 1, y: 2 }]],
    [`${W}.outerPosition()`, 'plugin:window|outer_position', { label: 'main' },
      ['PhysicalPosition', { type: 'Physical', x: -3, y: 4 }]],
    [`${W}.emit('e', 3)`, 'plugin:event|emit', { event: 'e', payload: 3 }, null],
    [`${W}.emitTo('x', 'e', 4)`, 'plugin:event|emit_to', { target: { kind: 'label', label: 'x' }, event: 'e', payload: 4 }, null],
    ['brisquel.webview.getAllWebviews()', 'plugin:webview|get_all_webviews', {}, [['Webview', { label: 'main' }]]],
    [`${V}.position()`, 'plugin:webview|webview_position', { label: 'main' },
      ['PhysicalPosition', { type: 'Physical', x: 5, y: 6 }]],
    [`${V}.size()`, 'plugin:webview|webview_size', { label: 'main' },
      ['PhysicalSize', { type: 'Physical', width: 30, height: 40 }]],
    [`${V}.close()`, 'plugin:webview|webview_close', { label: 'main' }, null],
    [`${V}.show()`, 'plugin:webview|webview_show', { label: 'main' }, null],
    [`${V}.hide()`, 'plugin:webview|webview_hide', { label: 'main' }, null],
    [`${V}.setFocus()`, 'plugin:webview|set_webview_focus', { label: 'main' }, null],
    [`${V}.setSize(1)`, 'plugin:webview|set_webview_size', { label: 'main', value: 1 }, null],
    [`${V}.setPosition(2)`, 'plugin:webview|set_webview_position', { label: 'main', value: 2 }, null],
    [`${V}.setZoom(3)`, 'plugin:webview|set_webview_zoom', { label: 'main', value: 3 }, null],
    [`${V}.setAutoResize(true)`, 'plugin:webview|set_webview_auto_resize', { label: 'main', value: true }, null],
    [`${V}.setBackgroundColor('red')`, 'plugin:webview|set_webview_background_color', { label: 'main', color: 'red' }, null],
    [`${V}.reparent('w2')`, 'plugin:webview|reparent', { label: 'main', window: 'w2' }, null],
    [`${V}.clearAllBrowsingData()`, 'plugin:webview|clear_all_browsing_data', { label: 'main' }, null],
    [`${V}.print()`, 'plugin:webview|print', { label: 'main' }, null],
    // A web-view window takes the web view's own methods, but close, show and hide act on the window.
    ['brisquel.webviewWindow.getCurrentWebviewWindow().setZoom(2)', 'plugin:webview|set_webview_zoom',
      { label: 'main', value: 2 }, null],
    ['brisquel.webviewWindow.getCurrentWebviewWindow().close()', 'plugin:window|close', { label: 'main' }, null],
  ];
  const page = mockedPage((cmd) => (cmd in answers ? answers[cmd] : null));
  page.run(`shape = ${shape}`);
  for (const [expression, command, payload, result] of cases) {
    page.calls.length = 0;
    page.run(`pending = ${expression}.then(shape)`);
    const value = JSON.parse(JSON.stringify(await page.run('pending')));
    assert.deepEqual(page.calls, [[command, payload]], expression);
    assert.deepEqual(value, result, expression);
  }
  page.calls.length = 0;
  assert.equal(await page.run(`brisquel.mocks.mockInvoke(() => null), brisquel.app.defaultWindowIcon()`), null,
    'no icon is no image');
});
