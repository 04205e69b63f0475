import assert from 'node:assert/strict';
import { test } from 'node:test';
import { isTrap, onceMoreAfterTrap } from './trap.mjs';

const trap = () => new WebAssembly.RuntimeError('Out of bounds memory access');

// A run that fails with the given errors in turn (one per call), then answers 'built'.
function runner(failures, asynchronous) {
  let calls = 0;
  const run = () => {
    const failure = failures[calls++];
    if (asynchronous) return failure ? Promise.reject(failure) : Promise.resolve('built');
    if (failure) throw failure;
    return 'built';
  };
  return { run, calls: () => calls };
}

test('a trapped build is made once more after the instances are dropped, and only once; each trap is told', async () => {
  const cases = [
    // name, failures in turn, the answer or the error the caller sees, runs, drops
    ['no trap', [], 'built', 1, 0],
    ['one trap', [trap()], 'built', 2, 1],
    ['a trap each time', [trap(), trap()], { message: 'Thư viện dựng hình dừng giữa chừng: Out of bounds memory access' }, 2, 2],
    ['an abort', [new WebAssembly.RuntimeError('Aborted(OOM)')], { message: 'Aborted(OOM)' }, 1, 0],
    ['the program\'s own refusal', [new Error('Font không hỗ trợ ký tự: ☃')], { message: 'Font không hỗ trợ ký tự: ☃' }, 1, 0],
    ['a trap, then a refusal', [trap(), new Error('Ảnh quá nhỏ')], { message: 'Ảnh quá nhỏ' }, 2, 1],
  ];
  for (const asynchronous of [false, true]) {
    for (const [name, failures, want, runs, drops] of cases) {
      const label = `${name} (${asynchronous ? 'promise' : 'synchronous'})`;
      const r = runner(failures, asynchronous);
      let dropped = 0;
      const told = [];
      globalThis.__kvr_on_trap = (message) => told.push(message);
      try {
        const outcome = () => onceMoreAfterTrap(r.run, () => dropped++);
        if (typeof want === 'string') assert.equal(await outcome(), want, label);
        else await assert.rejects(async () => outcome(), want, label);
      } finally {
        delete globalThis.__kvr_on_trap;
      }
      assert.equal(r.calls(), runs, label);
      assert.equal(dropped, drops, label);
      assert.deepEqual(told, Array(drops).fill('Out of bounds memory access'), label);
    }
  }
});

test('a synchronous build answers synchronously', () => {
  assert.equal(onceMoreAfterTrap(() => 'built', () => {}), 'built');
  assert.equal(isTrap(new TypeError('x')), false);
});
