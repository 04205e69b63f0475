// The Maker geometry program under node, with the core's WebAssembly build from the build tree
// put before it as the script host puts it.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { boldFont, loadProgram, volume } from './test-support.mjs';

// Any font the request names comes in under its name; the second one is the same file.
await loadProgram({ BeVietnamProBold: boldFont(), Other: boldFont() });

// 48 x 48 pixels: a red square on a light background.
function image() {
  const side = 48;
  const px = [];
  for (let y = 0; y < side; y += 1)
    for (let x = 0; x < side; x += 1) {
      const red = x >= 10 && x < 38 && y >= 10 && y < 38;
      px.push(red ? 230 : 240, red ? 20 : 240, red ? 20 : 240, 255);
    }
  return { width: side, height: side, rgba: Buffer.from(px).toString('base64') };
}

const build = (request) => globalThis.__kvr_build(request);

test('a build answers the result the native side reads, and a kept key answers it again', () => {
  const request = { mode: 'keychain', values: { size: 20 }, image: image(), _cacheKey: 'a' };
  const first = build(request);
  assert.deepEqual(Object.keys(first).sort(), ['measurements', 'palette', 'parts', 'preview', 'warnings']);
  assert.equal(first.preview.width, 48);
  assert.equal(Buffer.from(first.preview.rgba, 'base64').length, 48 * 48 * 4);
  assert.ok(first.parts.some((p) => p.name === 'Đế / thân'), 'part names come through as UTF-8');
  for (const part of first.parts) {
    assert.ok(part.triangles.length > 0 && part.triangles.length % 9 === 0, part.name);
    assert.ok(part.triangles.every((v) => Math.fround(v) === v), 'every corner is a 32-bit float');
  }
  assert.deepEqual(build(request), first);
});

test('a kept build exports in every format with the table an export gets: no font, the solid library for SCAD', async () => {
  build({ mode: 'keychain', values: { size: 20 }, image: image(), _cacheKey: 'every-format' });
  const fonts = globalThis.__kvr_font_bytes;
  try {
    for (const [format, head] of [['3mf', 'PK'], ['svg', '<'], ['scad', '//']]) {
      globalThis.__kvr_font_bytes = format === 'scad' ? { '__manifold.wasm': fonts['__manifold.wasm'] } : {};
      const { bytes } = await build({ _cacheKey: 'every-format', format, operation: 'export' });
      assert.equal(Buffer.from(bytes.slice(0, 64)).toString('latin1').trimStart().slice(0, head.length), head, format);
    }
  } finally {
    globalThis.__kvr_font_bytes = fonts;
  }
});

test('a text typed with combining marks builds as its composed form', () => {
  const values = { size: 20 };
  const composed = build({ mode: 'keychain', values, image: image(), text: { s: 'Ấy', font: 'BeVietnamProBold' } });
  const decomposed = build({ mode: 'keychain', values, image: image(), text: { s: 'A\u0302\u0301y', font: 'BeVietnamProBold' } });
  assert.deepEqual(decomposed.parts, composed.parts);
});

test('a picture that comes beside the request as bytes builds as the same picture inline', () => {
  const inline = image();
  globalThis.__kvr_font_bytes['__picture.rgba'] = new Uint8Array(Buffer.from(inline.rgba, 'base64'));
  try {
    const beside = { ...inline, rgba: '', rgbaBeside: '__picture.rgba' };
    assert.deepEqual(build({ mode: 'keychain', values: { size: 20 }, image: beside }),
      build({ mode: 'keychain', values: { size: 20 }, image: inline }));
    assert.throws(() => build({ mode: 'keychain', values: {}, image: { ...beside, rgbaBeside: 'none' } }), /Thiếu điểm ảnh/);
  } finally {
    delete globalThis.__kvr_font_bytes['__picture.rgba'];
  }
});

test('requests the core cannot build, and exports of builds it does not hold, fail by name', () => {
  assert.throws(() => build({ mode: 'strap', values: {}, image: image(), text: { s: 'A', font: 'BeVietnamProBold', side: 'center' } }), /chữ với phông hay tùy chọn này/);
  assert.throws(() => build({ mode: 'keychain', values: {}, image: { width: 2, height: 2, rgba: 'AAAA' } }), (e) => e.message.length > 0);
  assert.throws(() => globalThis.__kvr_build({ _cacheKey: 'none', format: '3mf', operation: 'export' }), /không còn trong bộ nhớ/);
});

test('a product made of solids in the script answers the same result form, kept for its export', async () => {
  const made = await build({ mode: 'strap', values: {}, image: image(), _cacheKey: 's' });
  assert.deepEqual(Object.keys(made).sort(), ['measurements', 'palette', 'parts', 'preview', 'warnings']);
  assert.ok(made.parts.length > 1);
  for (const part of made.parts) {
    assert.match(part.color, /^#[0-9a-f]{6}$/i, part.name);
    assert.ok(part.triangles.length > 0 && part.triangles.length % 9 === 0, part.name);
  }
  // The colour regions keep the picture's red square.
  assert.ok(made.parts.some((p) => p.color.toLowerCase() !== made.parts[0].color.toLowerCase()));
  let low = Infinity, high = -Infinity;
  for (const p of made.parts)
    for (let i = 2; i < p.triangles.length; i += 3) low = Math.min(low, p.triangles[i]), high = Math.max(high, p.triangles[i]);
  assert.equal(low, 0);
  assert.ok(Math.abs(high - made.measurements.day) < 1e-6);
  const exported = await globalThis.__kvr_build({ _cacheKey: 's', format: '3mf', operation: 'export' });
  assert.ok(exported.bytes.length > 84);
});

test('the charm clicker keys carry the letters of the default font, raised by their height', async () => {
  const letters = async (values) => {
    const made = await build({ mode: 'charmclick', values: { ccChu: 'LO', ...values }, image: image() });
    const part = made.parts.find((p) => p.name === 'Keycap — chữ nổi');
    assert.ok(part, made.parts.map((p) => p.name).join(', '));
    assert.deepEqual(made.warnings.filter((w) => /nét chữ/.test(w)), []);
    return volume(part.triangles);
  };
  const low = await letters({ ccChuCao: 0.5 });
  const high = await letters({ ccChuCao: 1.5 });
  // Each millimetre of height adds the letters' area: an "L" and an "O" at 12 mm hold some
  // tens of square millimetres of ink, well under their boxes.
  const area = high - low;
  assert.ok(area > 30 && area < 2 * 12 * 12, String(area));
  assert.ok(Math.abs(high / 1.5 - low / 0.5) < 1e-3 * high, 'the letters are straight prisms');
  const small = await letters({ ccChuCo: 8, ccChuCao: 0.5 });
  assert.ok(Math.abs(small / low - (8 / 12) ** 2) < 0.05, `${small} against ${low}`);
});

test('the script builds the text options the native build refuses, each as its label says', () => {
  const values = { size: 20, ringOn: true, ringTren: 'chu' };
  const text = { s: 'Hi', font: 'BeVietnamProBold' };
  const boxOf = (made, role) => {
    const lo = [Infinity, Infinity, Infinity], hi = [-Infinity, -Infinity, -Infinity];
    for (const p of made.parts.filter((q) => q.role === role))
      p.triangles.forEach((v, i) => { lo[i % 3] = Math.min(lo[i % 3], v); hi[i % 3] = Math.max(hi[i % 3], v); });
    return { lo, hi };
  };
  const plain = build({ mode: 'keychain', values, image: image(), text });
  const moved = build({ mode: 'keychain', values, image: image(), text: { ...text, offX: 5, offY: -2 } });
  const long = { ...text, s: 'HHHHHH', font: 'Other' };
  const straight = build({ mode: 'keychain', values, image: image(), text: long });
  const bent = build({ mode: 'keychain', values, image: image(), text: { ...long, curve: 60, plateSmooth: 2 } });
  const on = build({ mode: 'keychain', values: { size: 20 }, image: image(), text: { ...text, side: 'on', plateOn: false } });
  for (const made of [plain, moved, bent, on]) assert.ok(made.parts.some((p) => p.role === 'chu'));
  const height = (made) => { const { lo, hi } = boxOf(made, 'chu'); return hi[1] - lo[1]; };
  assert.ok(height(bent) > height(straight) + 2, 'the curve lowers the text\'s ends');
  // The ring hangs on the plate: nothing but the body, its art and the plate with its ring.
  assert.deepEqual(plain.warnings, []);
  const a = boxOf(plain, 'chu'), b = boxOf(moved, 'chu');
  assert.ok(Math.abs(b.lo[0] - a.lo[0] - 5) < 1e-4 && Math.abs(b.lo[1] - a.lo[1] + 2) < 1e-4, 'the offsets move the text');
  // Standing on the picture, the text's foot is above the bed and inside the picture's width.
  const c = boxOf(on, 'chu'), body = boxOf(on, 'base');
  assert.ok(c.lo[2] > 0.5 && c.lo[0] > body.lo[0] && c.hi[0] < body.hi[0]);
});

// A 4 mm cube as a binary STL.
function cubeStl(side) {
  const c = (i) => [i & 1 ? side : 0, i & 2 ? side : 0, i & 4 ? side : 0];
  const quads = [[0, 2, 3, 1], [4, 5, 7, 6], [0, 1, 5, 4], [2, 6, 7, 3], [0, 4, 6, 2], [1, 3, 7, 5]];
  const t = quads.flatMap(([a, b, cc, d]) => [...c(a), ...c(b), ...c(cc), ...c(a), ...c(cc), ...c(d)]);
  const view = new DataView(new ArrayBuffer(84 + 50 * 12));
  view.setUint32(80, 12, true);
  t.forEach((v, i) => view.setFloat32(84 + 50 * Math.floor(i / 9) + 12 + 4 * (i % 9), v, true));
  return { name: 'khoi.stl', data: Buffer.from(view.buffer).toString('base64') };
}

const zOf = (part) => part.triangles.filter((_, i) => i % 3 === 2);
const xOf = (part) => part.triangles.filter((_, i) => i % 3 === 0);

test('an imported mesh joins a keychain only while its switch is on', async () => {
  const request = (impOn) => ({ mode: 'keychain', values: { size: 20, impOn, impZ: 1 }, image: image(), mesh: cubeStl(4) });
  const on = await build(request(true));
  const added = on.parts.filter((p) => p.name === 'Khối nhập thêm');
  assert.equal(added.length, 1);
  assert.equal(Math.min(...zOf(added[0])), 1);
  assert.equal(Math.max(...zOf(added[0])), 5);
  assert.ok(on.measurements.day >= 5);
  const off = await build(request(false));
  assert.ok(!off.parts.some((p) => p.name === 'Khối nhập thêm'));
  await assert.rejects(async () => build({ ...request(true), mesh: { name: 'khoi.stl', data: 'aGVsbG8=' } }), /Không đọc được tệp khối nhập/);
});

test('the trial assembly moves only the moving piece by its offsets', async () => {
  const charm = (x, charmGan = 'roi') => build({ mode: 'charm', values: { charmGan }, image: image(), assembly: { x, y: 0, z: 0, xoay: 0, lat: false } });
  const [still, moved] = [charm(0), charm(3)];
  assert.equal(moved.parts.length, still.parts.length);
  moved.parts.forEach((p, i) => {
    const shift = Math.min(...xOf(p)) - Math.min(...xOf(still.parts[i]));
    assert.ok(Math.abs(shift - (p.name.startsWith('Charm') ? 3 : 0)) < 1e-5, `${p.name}: ${shift}`);
  });
  // A one-piece charm has no button to move: it stays as printed, and says so.
  const whole = charm(3, 'lien');
  assert.deepEqual(whole.parts, charm(0, 'lien').parts);
  assert.match(whole.warnings.join(), /Lắp thử chỉ dời nút bấm in rời/);

  // A clicky keeps its cap seated on the tray and moves the reference switch the answer carries.
  const clicky = async (z, key) => build({ mode: 'clicky', values: {}, image: image(), assembly: { x: 0, y: 0, z, xoay: 0, lat: false }, _cacheKey: key });
  const [low, high] = [await clicky(0), await clicky(2, 'lifted')];
  assert.deepEqual(high.parts, low.parts);
  for (const p of low.parts) assert.equal(p.role === 'housing', p.name.startsWith('Khay'), p.name);
  assert.equal(high.assembly.assembled, true);
  assert.ok(Math.abs(high.assembly.fit.delta - low.assembly.fit.delta - 2) < 1e-3);
  assert.ok(high.assembly.parts.some((p) => p.role === 'truc'));
  high.assembly.parts.forEach((p, i) => {
    assert.ok(p.triangles.every((v) => Math.fround(v) === v), p.name);
    const rise = Math.min(...zOf(p)) - Math.min(...zOf(low.assembly.parts[i]));
    assert.ok(Math.abs(rise - 2) < 1e-5, `${p.name}: ${rise}`);
  });
  assert.deepEqual(await clicky(2, 'lifted'), high);
});

test('the charm clicker is tried with its charm on the body, moved by the trial; a strap says it has nothing to try', async () => {
  const trial = (moves) => ({ x: 0, y: 0, z: 0, xoay: 0, lat: false, ...moves });
  const clicker = (values, moves) => build({ mode: 'charmclick', values: { size: 30, ringOn: false, ...values }, image: image(), assembly: trial(moves) });
  const BODY = ['Thân clicker chữ', 'Thân clicker — mấu đuôi én', 'Keycap'];
  const yOf = (part) => part.triangles.filter((_, i) => i % 3 === 1);
  const seated = await clicker({}, {});
  // Assembled, the tail stands in the groove: the charm's foot reaches down to the body.
  const assembled = await build({ mode: 'charmclick', values: { size: 30, ringOn: false, ccLapRap: true }, image: image() });
  assert.deepEqual(seated.parts, assembled.parts);
  assert.deepEqual(seated.warnings, []);
  const cases = [
    ['lifted', {}, { z: 4 }, [0, 0, 4], []],
    ['drawn away from the body', {}, { y: 6 }, [0, 6, 0], []],
    ['pushed into the body', {}, { y: -3 }, [0, -3, 0], [/charm lấn vào thân clicker/]],
    ['without the body asked', { ccThan: false }, { z: 2 }, [0, 0, 2], [/Lắp thử cần thân clicker nên thân được dựng kèm/]],
  ];
  for (const [name, values, moves, shift, warnings] of cases) {
    const moved = await clicker(values, moves);
    assert.equal(moved.parts.length, seated.parts.length, name);
    assert.equal(moved.warnings.length, warnings.length, `${name}: ${moved.warnings}`);
    warnings.forEach((w) => assert.match(moved.warnings.join(' · '), w, name));
    moved.parts.forEach((p, i) => {
      const still = BODY.includes(p.name);
      [xOf, yOf, zOf].forEach((of, axis) => {
        const got = Math.min(...of(p)) - Math.min(...of(seated.parts[i]));
        assert.ok(Math.abs(got - (still ? 0 : shift[axis])) < 1e-4, `${name}: ${p.name} moved ${got} along ${axis}`);
      });
    });
  }
  // Turned over, the charm's face is down and its foot's groove up, about the middle of its box.
  const over = await clicker({}, { lat: true });
  const charm = (b) => b.parts.filter((p) => !BODY.includes(p.name));
  const art = (b) => b.parts.filter((p) => p.name.startsWith('Mau-'));
  const all = (parts, of) => parts.flatMap((p) => Array.from(of(p)));
  assert.ok(Math.abs(Math.min(...all(charm(over), zOf)) - Math.min(...all(charm(seated), zOf))) < 1e-4);
  assert.ok(Math.min(...all(art(over), zOf)) < Math.min(...all(art(seated), zOf)) - 5, 'the art faces down');
  assert.ok(Math.abs(volume(art(over)[0].triangles) - volume(art(seated)[0].triangles)) < 1e-3, 'no triangle turned inside out');

  const strap = await build({ mode: 'strap', values: { size: 30 }, image: image(), assembly: trial({ x: 3 }) });
  assert.deepEqual(strap.parts, (await build({ mode: 'strap', values: { size: 30 }, image: image() })).parts);
  assert.match(strap.warnings.join(), /Dây đeo in liền một khối, không có chi tiết rời nào để lắp thử/);
});

// A hole the ring's 0.6 mm wall cannot hold is narrowed with a warning, as the charm clicker's is,
// and the product is the one asked with the narrowed hole.
test('a keychain ring whose hole is too wide is built with a narrowed hole and its warning', () => {
  for (const [outer, inner, narrowed] of [[5, 4, 3.8], [4, 3, 2.8], [8, 7, 6.8]]) {
    const values = { size: 20, ringOn: true, ringOuterD: outer };
    const made = build({ mode: 'keychain', values: { ...values, ringInnerD: inner }, image: image() });
    assert.deepEqual(made.warnings, [`Ø lỗ móc được thu về ${narrowed} mm cho gờ móc còn 0.6 mm.`], `${outer} / ${inner}`);
    const asked = build({ mode: 'keychain', values: { ...values, ringInnerD: narrowed }, image: image() });
    assert.deepEqual(asked.warnings, []);
    assert.deepEqual(made.parts, asked.parts, `${outer} / ${inner}`);
  }
});
