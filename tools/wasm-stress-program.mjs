// The Maker geometry program as the host runs it, for tools/wasm-stress.mjs: a build during which
// any WebAssembly trap was met is answered as a refusal naming the traps, which the program's own
// second run after a trap would otherwise hide from the command's answer.
import '../geometry/maker/main.mjs';

const traps = [];
globalThis.__kvr_on_trap = (message) => traps.push(message);

const build = globalThis.__kvr_build;
globalThis.__kvr_build = (request) => {
  traps.length = 0;
  const told = () => {
    if (traps.length === 0) return;
    const seen = traps.splice(0);
    throw new Error(`wasm-stress: ${seen.length} trap(s): ${seen.join(' | ')}`);
  };
  let answer;
  try {
    answer = build(request);
  } catch (e) {
    told();
    throw e;
  }
  if (answer && typeof answer.then === 'function') {
    return answer.then(
      (a) => {
        told();
        return a;
      },
      (e) => {
        told();
        throw e;
      },
    );
  }
  told();
  return answer;
};
