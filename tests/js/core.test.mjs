import assert from 'node:assert/strict';
import { test } from 'node:test';

import { createPage, programScripts } from './page.mjs';

// A crypto source that hands out the given numbers in order.
function scriptedCrypto(values) {
  const queue = [...values];
  return {
    getRandomValues(array) {
      assert.equal(array.constructor.name, 'Uint32Array');
      assert.equal(array.length, 1);
      array[0] = queue.shift();
      return array;
    },
  };
}

test('callback ids come from the random source and are never shared', () => {
  const page = createPage({ scripts: 'bootstrap', crypto: scriptedCrypto([7, 7, 4294967295, 9]) });
  const first = page.run('__brisquel.transformCallback(() => {})');
  const second = page.run('__brisquel.transformCallback(() => {})');
  const third = page.run('__brisquel.transformCallback(() => {})');
  assert.deepEqual([first, second, third], [7, 4294967295, 9]);
});

test('one-shot callbacks run once, lasting ones every time, unknown ids only warn', () => {
  const page = createPage({ scripts: 'bootstrap' });
  page.run(`
    calls = [];
    once = __brisquel.transformCallback((d) => calls.push(['once', d]), true);
    always = __brisquel.transformCallback((d) => calls.push(['always', d]));
    __brisquel.runCallback(once, 1);
    __brisquel.runCallback(once, 2);
    __brisquel.runCallback(always, 3);
    __brisquel.runCallback(always, 4);
  `);
  assert.deepEqual(page.json('calls'), [
    ['once', 1],
    ['always', 3],
    ['always', 4],
  ]);
  assert.equal(page.warnings.length, 1, 'the second run of the one-shot id finds nothing');
  assert.match(String(page.warnings[0]), new RegExp(String(page.run('once'))));

  page.run('__brisquel.runCallback(12345, null)');
  assert.equal(page.warnings.length, 2);
});

// A document whose sender is defined by the test: messages land in `outbox`.
// With prototype freezing on, the freezing script opens the bundle.
function pageWithoutBootstrap({ freezePrototype = false } = {}) {
  const { internals, label_metadata, core_bundle, freeze_prototype } = programScripts();
  const bundle = (freezePrototype ? freeze_prototype : '') + core_bundle;
  return createPage({ scripts: [internals, label_metadata, bundle] });
}
const defineSender = (page) =>
  page.run(`outbox = []; Object.defineProperty(__brisquel, 'postMessage', { value: (m) => outbox.push(m) });`);

test('invoke sends both ids, settles through one of them and leaves neither behind', async () => {
  const page = pageWithoutBootstrap();
  defineSender(page);
  const resolved = page.run(`__brisquel.invoke('plugin:window|is_maximized', { label: 'main' }, { headers: { a: 'b' } })`);
  const rejected = page.run(`__brisquel.invoke('plugin:window|maximize')`);
  const [ok, failing] = page.run('outbox');
  assert.equal(ok.cmd, 'plugin:window|is_maximized');
  assert.deepEqual(page.json('outbox[0].payload'), { label: 'main' });
  assert.deepEqual(page.json('outbox[0].options'), { headers: { a: 'b' } });
  assert.deepEqual(page.json('outbox[1].payload'), {}, 'the payload defaults to an empty object');
  assert.notEqual(ok.callback, ok.error);
  assert.equal(failing.options, undefined);
  assert.equal(page.run('__brisquel.callbacks.size'), 4);

  page.run(`__brisquel.runCallback(outbox[0].callback, true)`);
  page.run(`__brisquel.runCallback(outbox[1].error, 'Command plugin:window|maximize not allowed by ACL')`);
  assert.equal(await resolved, true);
  await assert.rejects(rejected, (e) => e === 'Command plugin:window|maximize not allowed by ACL');
  assert.equal(page.run('__brisquel.callbacks.size'), 0);

  // A late answer on the other id of a settled call only warns.
  page.run(`__brisquel.runCallback(outbox[0].error, 'late')`);
  assert.equal(page.warnings.length, 1);
});

test('calls made before the sender exists wait and go out in order once it appears', async () => {
  const page = pageWithoutBootstrap();
  page.run(`first = __brisquel.invoke('plugin:a|one'); second = __brisquel.invoke('plugin:a|two');`);
  await new Promise((resolve) => setTimeout(resolve, 120));
  defineSender(page);
  page.run(`third = __brisquel.invoke('plugin:a|three')`);
  assert.equal(page.run('outbox.length'), 0, 'a call made while others wait queues behind them');
  await new Promise((resolve) => setTimeout(resolve, 80));
  assert.deepEqual(
    page.json('outbox.map((m) => m.cmd)'),
    ['plugin:a|one', 'plugin:a|two', 'plugin:a|three'],
  );
  page.run(`__brisquel.invoke('plugin:a|four')`);
  assert.equal(page.run('outbox.length'), 4, 'once the queue is empty calls go out at once');
});

test('commands and paths become custom-scheme addresses', () => {
  const page = createPage({ scripts: 'bootstrap' });
  assert.equal(page.run(`__brisquel.ipcUrl('plugin:window|minimize')`), 'ipc://localhost/plugin%3Awindow%7Cminimize');
  assert.equal(
    page.run(`__brisquel.ipcUrl('plugin:__brisquel|channel_data')`),
    'ipc://localhost/plugin%3A__brisquel%7Cchannel_data',
  );
  assert.equal(page.run(`__brisquel.convertFileSrc('/home/u/a b.png')`), 'brisquel://localhost/%2Fhome%2Fu%2Fa%20b.png');
  assert.equal(page.run(`__brisquel.convertFileSrc('x', 'asset')`), 'asset://localhost/x');
});

test('the internals carry the pattern, the labels and the read-only in-shell flag', () => {
  const page = createPage({ scripts: 'bootstrap' });
  assert.equal(page.run('__brisquel.pattern'), 'brownfield');
  assert.equal(page.run('__brisquel.metadata.currentWindow.label'), 'main');
  assert.equal(page.run('__brisquel.metadata.currentWebview.label'), 'main');
  page.run(`
    window.__BRISQUEL_SHELL__ = false;
    __brisquel.pattern = 'isolation';
    __brisquel.metadata = {};
  `);
  assert.equal(page.run('window.__BRISQUEL_SHELL__'), true);
  assert.equal(page.run('__brisquel.pattern'), 'brownfield');
  assert.equal(page.run('__brisquel.metadata.currentWindow.label'), 'main');
  assert.ok(page.run('Object.isFrozen(window.ipc) && Object.isFrozen(__brisquel.ipc)'));
  assert.deepEqual(page.json('__brisquel.components'), {});
});

test('the internals object is kept when one exists already', () => {
  const page = createPage({ scripts: ['window.__brisquel = { mine: true };', programScripts().internals] });
  assert.equal(page.run('__brisquel.mine'), true);
  assert.equal(page.run('__BRISQUEL_SHELL__'), true);
});

test('with prototype freezing the page cannot change what objects inherit, and invoke still works', async () => {
  const page = pageWithoutBootstrap({ freezePrototype: true });
  defineSender(page);
  page.run(`try { Object.prototype.polluted = 1; } catch (e) {}
            try { Object.defineProperty(Object.prototype, 'defined', { value: 2 }); } catch (e) {}`);
  assert.equal(page.run('({}).polluted'), undefined);
  assert.equal(page.run('({}).defined'), undefined);
  assert.equal(page.run('Object.isFrozen(Object.prototype)'), true);
  const answered = page.run(`__brisquel.invoke('plugin:window|is_maximized', { toString: 'own' })`);
  page.run(`__brisquel.runCallback(outbox[0].callback, false)`);
  assert.equal(await answered, false);
  assert.deepEqual(page.json('outbox[0].payload'), { toString: 'own' });
});

test('without prototype freezing the bundle leaves Object.prototype as it was', () => {
  const page = pageWithoutBootstrap();
  assert.equal(page.run('Object.isFrozen(Object.prototype)'), false);
});
