// The Maker core's WebAssembly build, brought up once per script session. The emscripten module
// comes before the bundle as a classic script defining `VarnokMakerCore`, with its WebAssembly
// inlined and compiled synchronously (asynchronous compilation never settles on the host's
// threads without a run loop).
import { base64, utf8 } from '../common/base64.mjs';
import { tellTrap } from '../common/trap.mjs';

let core = null;

export function makerCore() {
  if (core) return core;
  const factory = globalThis.VarnokMakerCore;
  if (typeof factory !== 'function') throw new Error('Thiếu lõi dựng Maker trong chương trình.');
  // The factory fills in the object it is given (its answer is only a promise of the same).
  let ready = false;
  const m = { print() {}, printErr() {}, onRuntimeInitialized() { ready = true; } };
  factory(m);
  if (!ready) throw new Error('Lõi dựng Maker không khởi động được.');
  core = m;
  return core;
}

// The core's answer as text; written out by hand since a bare context has no TextDecoder.
function cString(m, pointer) {
  const b = m.HEAPU8;
  const units = [];
  let text = '';
  for (let i = pointer; b[i] !== 0; ) {
    const c = b[i];
    let cp;
    if (c < 0x80) cp = c, i += 1;
    else if (c < 0xe0) cp = ((c & 0x1f) << 6) | (b[i + 1] & 0x3f), i += 2;
    else if (c < 0xf0) cp = ((c & 0x0f) << 12) | ((b[i + 1] & 0x3f) << 6) | (b[i + 2] & 0x3f), i += 3;
    else cp = ((c & 0x07) << 18) | ((b[i + 1] & 0x3f) << 12) | ((b[i + 2] & 0x3f) << 6) | (b[i + 3] & 0x3f), i += 4;
    if (cp > 0xffff) units.push(0xd800 + ((cp - 0x10000) >> 10), 0xdc00 + ((cp - 0x10000) & 0x3ff));
    else units.push(cp);
    if (units.length >= 8192) text += String.fromCharCode.apply(null, units.splice(0));
  }
  return text + String.fromCharCode.apply(null, units);
}

// One build in the core: {error} or {palette, preview: {width, height, rgba}, parts: [{name,
// color, role?, triangles: Float32Array}], measurements, warnings}, or for a product the script
// makes solids of, {palette, preview, picture: {values, outline, regions, baseColor, partNames}}.
//
// The core is deterministic, but the engine running it is not: its execution-time watchdog
// interrupts the thread while a long core call runs, and a core has been seen to stop on a trap
// ("Out of bounds memory access") that the same request, rerun in a fresh core, does not meet. A
// call that traps is therefore made once more in a fresh core; a trap the request itself causes
// comes back the second time and is reported then.
export function buildInCore(requestText, font) {
  const request = utf8(requestText);
  try {
    return buildOnce(request, font);
  } catch (e) {
    if (!(e instanceof CoreTrap)) throw e;
  }
  try {
    return buildOnce(request, font);
  } catch (e) {
    if (!(e instanceof CoreTrap)) throw e;
    throw new Error('Lõi dựng Maker dừng giữa chừng: ' + e.message);
  }
}

class CoreTrap extends Error {}

/// Forgets the core (after a trap elsewhere in a build); the next build brings up a fresh one.
export function dropCore() {
  core = null;
}

function buildOnce(request, font) {
  const m = makerCore();
  const requestAt = m._malloc(request.length + 1);
  const fontAt = font ? m._malloc(font.length + 1) : 0;
  let handle = 0;
  try {
    m.HEAPU8.set(request, requestAt);
    if (font) m.HEAPU8.set(font, fontAt);
    try {
      handle = m._varnok_maker_build(requestAt, request.length, fontAt, font ? font.length : 0);
    } catch (e) {
      // The core stops for good when it runs out of memory or meets a fault it cannot answer;
      // the next build brings up a fresh one.
      core = null;
      const message = String((e && e.message) || e);
      // An abort is the core's own decision, and comes back however often it is asked.
      if (e instanceof WebAssembly.RuntimeError && !message.startsWith('Aborted(')) {
        tellTrap(e);
        throw new CoreTrap(message);
      }
      throw new Error('Lõi dựng Maker dừng giữa chừng: ' + message);
    }
    const answer = JSON.parse(cString(m, m._varnok_maker_json(handle)));
    if (typeof answer.error === 'string') return answer;
    const { width, height } = answer.preview;
    const pixels = m._varnok_maker_preview(handle);
    answer.preview.rgba = base64(m.HEAPU8.subarray(pixels, pixels + width * height * 4));
    if (answer.picture) return answer;
    answer.parts = answer.parts.map((p, i) => {
      const at = m._varnok_maker_part(handle, i);
      const part = { name: p.name, color: p.color, triangles: new Float32Array(m.HEAPU8.buffer.slice(at, at + 4 * p.floats)) };
      if (typeof p.role === 'string') part.role = p.role;
      return part;
    });
    return answer;
  } finally {
    if (core === m) {
      if (handle) m._varnok_maker_free(handle);
      m._free(requestAt);
      if (fontAt) m._free(fontAt);
    }
  }
}
