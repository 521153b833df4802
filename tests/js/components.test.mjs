import assert from 'node:assert/strict';
import { test } from 'node:test';

import { FakeElement, createPage } from './page.mjs';

function recordingPage() {
  const page = createPage();
  page.window.record = (cmd, payload) => page.calls.push([cmd, JSON.parse(JSON.stringify(payload))]);
  page.calls = [];
  page.run('brisquel.mocks.mockInvoke((cmd, payload) => record(cmd, payload))');
  return page;
}

test('presses in a drag region move the window; a double click asks to toggle maximise', () => {
  const region = new FakeElement({ 'data-brisquel-drag-region': '' });
  const inside = new FakeElement({}, new FakeElement({ class: 'title' }, region));
  const outside = new FakeElement({ class: 'content' });
  const cases = [
    { target: region, button: 0, detail: 1, sent: ['plugin:window|start_dragging'], prevented: true },
    { target: inside, button: 0, detail: 1, sent: ['plugin:window|start_dragging'], prevented: true },
    { target: inside, button: 0, detail: 2, sent: ['plugin:window|internal_toggle_maximize'], prevented: false },
    { target: region, button: 0, detail: 3, sent: [], prevented: false },
    { target: region, button: 1, detail: 1, sent: [], prevented: false },
    { target: region, button: 2, detail: 1, sent: [], prevented: false },
    { target: outside, button: 0, detail: 1, sent: [], prevented: false },
    { target: null, button: 0, detail: 1, sent: [], prevented: false },
  ];
  for (const c of cases) {
    const page = recordingPage();
    const prevented = page.dispatchDocument('mousedown', { target: c.target, button: c.button, detail: c.detail });
    assert.deepEqual(
      page.calls.map(([cmd]) => cmd),
      c.sent,
      JSON.stringify({ button: c.button, detail: c.detail, target: c.target && c.target.attributes }),
    );
    assert.equal(prevented, c.prevented);
  }
});

test('a refused toggle from a double click does not surface as an unhandled rejection', async () => {
  const page = createPage({
    fetch: () =>
      new Response('"Command plugin:window|internal_toggle_maximize not allowed by ACL"', {
        headers: { 'Content-Type': 'application/json', 'Brisquel-Result': 'error' },
      }),
  });
  const region = new FakeElement({ 'data-brisquel-drag-region': 'true' });
  page.dispatchDocument('mousedown', { target: region, button: 0, detail: 2 });
  await page.settle();
  assert.equal(page.sent.length, 1);
  assert.equal(page.sent[0].url, 'ipc://localhost/plugin%3Awindow%7Cinternal_toggle_maximize');
});

test('the path component gives the separator constants', () => {
  const page = createPage();
  assert.deepEqual(page.json('__brisquel.path'), { sep: '/', delimiter: ':' });
  assert.equal(page.run('brisquel.path.sep + brisquel.path.delimiter'), '/:');
});

test('listener removal drops the listener and its handler callback', () => {
  const page = createPage();
  page.run(`
    got = [];
    handler = __brisquel.transformCallback((e) => got.push(e.payload));
    __brisquel.event.registerListener('tick', 3, handler);
    __brisquel.event.registerListener('tick', 4, __brisquel.transformCallback((e) => got.push('other:' + e.payload)));
    __brisquel.event.dispatch('tick', 1);
    __brisquel.event.unregisterListener('tick', 3);
    __brisquel.event.dispatch('tick', 2);
    __brisquel.event.unregisterListener('tick', 99);
  `);
  assert.deepEqual(page.json('got'), [1, 'other:1', 'other:2']);
  assert.deepEqual(page.json(`__brisquel.event.listenersOf('tick')`), [4]);
  assert.equal(page.run('__brisquel.callbacks.has(handler)'), false);
});
