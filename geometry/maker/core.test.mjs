// The Maker core's WebAssembly build as the script brings it up, with the engine's faults
// stood in for: the real core from the build tree, whose instances can be made to trap.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { loadCore } from './test-support.mjs';

// The build folder's core (test.sh builds its own), or the one VARNOK_MAKER_CORE names.
loadCore();
const realFactory = globalThis.VarnokMakerCore;

// Every core brought up from here on answers its n-th build call with `fault(n)` when that gives
// an error, counting calls across instances; while `growing` is set, every other call the script
// makes into it grows the memory before it answers, which replaces the buffer any view of the
// heap was taken over.
let calls = 0;
let fault = () => null;
let growing = false;
let grown = 0;
let core = null;
const held = [];
function grow(m) {
  const before = m.HEAPU8.buffer;
  while (m.HEAPU8.buffer === before) held.push(m._malloc(4 << 20));
  grown += 1;
}
// Puts `around(call, ...args)` in front of the module's export `name`. Emscripten's lazy export
// stubs replace themselves on the module object at their first call, so the wrapper stays in
// place as a property that takes what is written to it as the call to make.
function intercept(m, name, around) {
  let call = m[name];
  const wrapper = (...args) => around(call, ...args);
  Object.defineProperty(m, name, { configurable: true, get: () => wrapper, set: (f) => (call = f) });
}

globalThis.VarnokMakerCore = (m) => {
  const answer = realFactory(m);
  core = m;
  intercept(m, '_varnok_maker_build', (build, ...args) => {
    calls += 1;
    const error = fault(calls);
    if (error) throw error;
    return build(...args);
  });
  for (const name of ['_malloc', '_varnok_maker_json', '_varnok_maker_preview', '_varnok_maker_part'])
    intercept(m, name, (call, ...args) => {
      const at = call(...args);
      if (growing) {
        growing = false;
        try {
          grow(m);
        } finally {
          growing = true;
        }
      }
      return at;
    });
  return answer;
};
const { buildInCore } = await import('./core.mjs');

// 24 x 24 pixels, a red square on a light background.
function request() {
  const px = [];
  for (let y = 0; y < 24; y += 1)
    for (let x = 0; x < 24; x += 1) {
      const red = x >= 6 && x < 18 && y >= 6 && y < 18;
      px.push(red ? 230 : 240, red ? 20 : 240, red ? 20 : 240, 255);
    }
  const image = { width: 24, height: 24, rgba: Buffer.from(px).toString('base64') };
  return JSON.stringify({ mode: 'keychain', values: { size: 20 }, image });
}

const trap = () => new WebAssembly.RuntimeError('Out of bounds memory access');

describe('a core call that stops', () => {
  const cases = [
    { name: 'builds', fault: () => null, calls: 1, built: true },
    { name: 'traps once, then builds in a fresh core', fault: (n) => (n === 1 ? trap() : null), calls: 2, built: true },
    { name: 'traps every time, and says so after the second call', fault: trap, calls: 2, error: 'Lõi dựng Maker dừng giữa chừng: Out of bounds memory access' },
    { name: 'aborts, and is not asked again', fault: () => new WebAssembly.RuntimeError('Aborted(x)'), calls: 1, error: 'Lõi dựng Maker dừng giữa chừng: Aborted(x)' },
    { name: 'throws what is no trap (memory ran out), and is not asked again', fault: () => 5243000, calls: 1, error: 'Lõi dựng Maker dừng giữa chừng: 5243000' },
  ];
  for (const c of cases)
    it(c.name, () => {
      calls = 0;
      fault = c.fault;
      try {
        if (c.error) assert.throws(() => buildInCore(request(), null), { message: c.error });
        else {
          const answer = buildInCore(request(), null);
          assert.equal(answer.error, undefined);
          assert.ok(answer.parts.length > 0 && answer.parts.every((p) => p.triangles.length > 0));
        }
        assert.equal(calls, c.calls);
      } finally {
        fault = () => null;
      }
    });

  it('leaves a core that builds the next request alike', () => {
    calls = 0;
    fault = (n) => (n === 1 ? trap() : null);
    const first = buildInCore(request(), null);
    fault = () => null;
    const again = buildInCore(request(), null);
    assert.deepEqual(again, first);
  });
});

describe('the heap the core answers in', () => {
  it('is read where it is after the memory grew between the calls that fill and read it', () => {
    const steady = buildInCore(request(), null);
    grown = 0;
    growing = true;
    let moved;
    try {
      moved = buildInCore(request(), null);
    } finally {
      growing = false;
      for (const at of held.splice(0)) core._free(at);
    }
    // The request and font, the answer's text, the preview and each part: one growth each.
    assert.ok(grown >= 3 + steady.parts.length, `grown ${grown} times`);
    assert.deepEqual(moved, steady);
  });
});
