// A build that stops on a WebAssembly trap is made once more with fresh instances of the modules.
//
// The engine has been seen to stop a call into the solid library or the Maker core on a trap
// ("Out of bounds memory access") that the same request, built again in fresh instances, does not
// meet: the builds are deterministic, and node's engine never traps on them. A trapped instance is
// not reused, since the call it interrupted may have left its heap half updated; `drop` forgets the
// instances, and the next call brings up new ones from the same bytes. A trap the request itself
// causes comes back the second time and is reported then, in the program's own words.

// A trap, as opposed to an abort, which is the module's own decision and comes back however often
// it is asked (emscripten raises both as a RuntimeError).
export function isTrap(e) {
  return e instanceof WebAssembly.RuntimeError && !String(e.message).startsWith('Aborted(');
}

// Every trap, the ones a second run makes good included, is told to `globalThis.__kvr_on_trap`
// when something has put a function there (tools/wasm-stress.mjs counts them so): the second run
// hides how often the engine traps, and the question is exactly that.
export function tellTrap(e) {
  const listener = globalThis.__kvr_on_trap;
  if (typeof listener === 'function') listener(String(e && e.message));
}

// Runs `run` (which may answer a promise); after a trap, `drop` and one more run.
export function onceMoreAfterTrap(run, drop) {
  const reported = (e) => {
    if (!isTrap(e)) throw e;
    tellTrap(e);
    drop();
    throw new Error('Thư viện dựng hình dừng giữa chừng: ' + e.message);
  };
  const again = (e) => {
    if (!isTrap(e)) throw e;
    tellTrap(e);
    drop();
    return settle(run, reported);
  };
  return settle(run, again);
}

function settle(run, onError) {
  let answer;
  try {
    answer = run();
  } catch (e) {
    return onError(e);
  }
  return answer && typeof answer.then === 'function' ? answer.then(undefined, onError) : answer;
}
