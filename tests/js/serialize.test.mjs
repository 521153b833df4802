import assert from 'node:assert/strict';
import { test } from 'node:test';
import vm from 'node:vm';

import { read } from './page.mjs';

// The serialiser runs in a context of its own, so the values must come from that realm too.
const context = vm.createContext({});
const run = (code) => vm.runInContext(code, context);
run(`const serialize = (${read('src/bridge/js/serialize.js')});`);
const serialize = (expression) => run(`serialize(${expression})`);

test('binary values and plain arrays go as octet-stream, unchanged', () => {
  for (const expression of [
    'new ArrayBuffer(4)',
    'new Uint8Array([1, 2, 3])',
    'new Int16Array([-1, 2])',
    'new Float64Array([0.5])',
    'new DataView(new ArrayBuffer(2))',
    '[1, 2, 3]',
    '[]',
  ]) {
    run(`value = ${expression}`);
    const result = run('serialize(value)');
    assert.equal(result.contentType, 'application/octet-stream', expression);
    assert.equal(result.data, run('value'), `${expression}: the value itself is the body`);
  }
});

test('everything else goes as JSON text through the replacer', () => {
  const cases = [
    ['{ a: 1, b: "x" }', { a: 1, b: 'x' }],
    ['null', null],
    ['"text"', 'text'],
    ['new Map([["a", 1], ["b", new Map([["c", 2]])]])', { a: 1, b: { c: 2 } }],
    ['{ bytes: new Uint8Array([0, 255]) }', { bytes: [0, 255] }],
    ['{ buffer: new Uint8Array([7, 8]).buffer }', { buffer: [7, 8] }],
    ['{ list: [new Map([["k", new Uint8Array([1])]])] }', { list: [{ k: [1] }] }],
    // Other typed arrays nested inside JSON keep JSON.stringify's own form.
    ['{ words: new Uint16Array([1, 2]) }', { words: { 0: 1, 1: 2 } }],
    ['{ size: { __brisquelToIpc() { return { Logical: { width: 3 } }; } } }', { size: { Logical: { width: 3 } } }],
    ['{ __brisquelToIpc() { return "whole"; } }', 'whole'],
    // A serialise-method key that is not a function is kept as a plain field.
    ['{ __brisquelToIpc: 1 }', { __brisquelToIpc: 1 }],
  ];
  for (const [expression, expected] of cases) {
    const result = serialize(expression);
    assert.equal(result.contentType, 'application/json', expression);
    assert.deepEqual(JSON.parse(result.data), expected, expression);
  }
});
