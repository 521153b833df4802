import assert from 'node:assert/strict';
import { test } from 'node:test';

import { KEY, createPage, okJson, programScripts } from './page.mjs';

const answer = (body, contentType, result) =>
  new Response(body, { headers: { 'Content-Type': contentType, 'Brisquel-Result': result } });

test('transport 1 posts the serialised payload with the id and key headers', async () => {
  const page = createPage({ scripts: 'bootstrap' });
  const result = await page.run(
    `__brisquel.invoke('plugin:window|minimize', { label: 'main' }, { headers: { 'X-Extra': 'yes' } })`,
  );
  assert.equal(result, null);
  assert.equal(page.sent.length, 1);
  const [request] = page.sent;
  assert.equal(request.url, 'ipc://localhost/plugin%3Awindow%7Cminimize');
  assert.equal(request.method, 'POST');
  assert.equal(request.body, '{"label":"main"}');
  assert.equal(request.headers['content-type'], 'application/json');
  assert.equal(request.headers['brisquel-invoke-key'], KEY);
  assert.equal(request.headers['x-extra'], 'yes');
  assert.match(request.headers['brisquel-callback'], /^\d+$/);
  assert.match(request.headers['brisquel-error'], /^\d+$/);
  assert.notEqual(request.headers['brisquel-callback'], request.headers['brisquel-error']);
  assert.equal(page.posted.length, 0);
});

test('the content type set by the sender wins over one passed in the options', async () => {
  const page = createPage({ scripts: 'bootstrap' });
  await page.run(`__brisquel.invoke('plugin:a|b', [1, 2], { headers: { 'Content-Type': 'text/html' } })`);
  assert.equal(page.sent[0].headers['content-type'], 'application/octet-stream');
  assert.equal(Array.isArray(page.sent[0].body), true, 'a plain array is the body itself, not JSON text');
});

test('answers are read by result header and content type', async () => {
  const cases = [
    { respond: () => answer('{"a":[1]}', 'application/json', 'ok'), settles: 'resolve', value: { a: [1] } },
    { respond: () => answer('"no"', 'application/json', 'error'), settles: 'reject', value: 'no' },
    // The bridge's own 405 and 500 answers carry no result header and reject with their text.
    {
      respond: () => new Response('missing Origin header', { status: 500, headers: { 'Content-Type': 'text/plain' } }),
      settles: 'reject',
      value: 'missing Origin header',
    },
    { respond: () => answer('plain', 'text/plain', 'ok'), settles: 'resolve', value: 'plain' },
    {
      respond: () => answer(new Uint8Array([1, 2, 3]), 'application/octet-stream', 'ok'),
      settles: 'resolve',
      value: [1, 2, 3],
    },
    // Only the first comma-separated part of the content type counts.
    { respond: () => answer('[true]', 'application/json, text/plain', 'ok'), settles: 'resolve', value: [true] },
  ];
  for (const c of cases) {
    const page = createPage({ scripts: 'bootstrap', fetch: c.respond });
    let outcome;
    await page.run(`__brisquel.invoke('plugin:a|b')`).then(
      (value) => (outcome = ['resolve', value]),
      (value) => (outcome = ['reject', value]),
    );
    const value = outcome[1] instanceof ArrayBuffer || outcome[1]?.constructor?.name === 'ArrayBuffer'
      ? Array.from(new Uint8Array(outcome[1]))
      : JSON.parse(JSON.stringify(outcome[1]));
    assert.deepEqual([outcome[0], value], [c.settles, c.value], String(c.respond));
    assert.equal(page.posted.length, 0, 'an answer, whatever its status, is no delivery failure');
  }
});

test('one failed delivery moves this and every later call to the message handler', async () => {
  const page = createPage({
    scripts: 'bootstrap',
    fetch: () => Promise.reject(new TypeError('Load failed')),
  });
  const first = page.run(`__brisquel.invoke('plugin:window|hide', { label: 'main' }, { headers: { a: 'b' } })`);
  await page.settle();
  assert.equal(page.sent.length, 1);
  assert.equal(page.warnings.length, 1, 'the failure is reported on the console');
  assert.equal(page.posted.length, 1);
  const message = JSON.parse(page.posted[0]);
  assert.equal(message.cmd, 'plugin:window|hide');
  assert.deepEqual(message.payload, { label: 'main' });
  assert.deepEqual(message.options, { headers: { a: 'b' }, customProtocolIpcBlocked: true });
  assert.equal(message.__invokeKey, KEY);
  assert.equal(typeof message.callback, 'number');
  assert.equal(typeof message.error, 'number');

  // The shell answers transport-2 calls through the callback registry.
  page.run(`__brisquel.runCallback(${message.callback}, null)`);
  assert.equal(await first, null);

  page.run(`__brisquel.invoke('plugin:window|close', new Map([['label', 'main']]))`);
  await page.settle();
  assert.equal(page.sent.length, 1, 'no second custom-scheme attempt');
  const second = JSON.parse(page.posted[1]);
  assert.deepEqual(second.payload, { label: 'main' });
  assert.deepEqual(second.options, { customProtocolIpcBlocked: true });
});

test('a body that cannot be read counts as a failed delivery', async () => {
  const page = createPage({
    scripts: 'bootstrap',
    fetch: () => answer('{not json', 'application/json', 'ok'),
  });
  page.run(`__brisquel.invoke('plugin:a|b')`);
  await page.settle();
  assert.equal(page.posted.length, 1);
  assert.equal(JSON.parse(page.posted[0]).options.customProtocolIpcBlocked, true);
});

test('a failing callback runner does not resend the call', async () => {
  const page = createPage({ scripts: 'bootstrap', fetch: () => okJson(1) });
  page.run(`__brisquel.runCallback = () => { throw new Error('page handler broke'); }`);
  page.run(`__brisquel.invoke('plugin:a|b')`);
  await page.settle();
  assert.equal(page.sent.length, 1);
  assert.equal(page.posted.length, 0);
  assert.equal(page.warnings.length, 0);
  assert.match(String(page.errors[0]), /page handler broke/);
});

test('the sender is locked in place and does not show the key', () => {
  const page = createPage({ scripts: 'bootstrap' });
  const descriptor = page.run(`Object.getOwnPropertyDescriptor(__brisquel, 'postMessage')`);
  assert.equal(typeof descriptor.value, 'function');
  assert.equal(descriptor.writable, false);
  assert.equal(descriptor.enumerable, false);
  assert.equal(descriptor.configurable, false);
  assert.doesNotMatch(page.run('String(__brisquel.postMessage)'), /rG7/);
  assert.equal(page.run(`__brisquel.postMessage = null; typeof __brisquel.postMessage`), 'function');
});

// The key holds "$&" and "$'", which a careless text replacement would expand; both transports must
// carry it exactly as given, and nothing of the template may be left unreplaced.
test('the rendered script carries the key unchanged and no placeholder', async () => {
  assert.match(KEY, /\$&/);
  assert.match(KEY, /\$'/);
  const { bootstrap } = programScripts();
  assert.doesNotMatch(bootstrap, /__BRISQUEL_[A-Z_]+__/);
  const page = createPage({ scripts: 'bootstrap', fetch: () => Promise.reject(new TypeError('blocked')) });
  page.run(`__brisquel.invoke('plugin:a|b')`);
  await page.settle();
  assert.equal(page.sent[0].headers['brisquel-invoke-key'], KEY);
  assert.equal(JSON.parse(page.posted[0]).__invokeKey, KEY);
});
