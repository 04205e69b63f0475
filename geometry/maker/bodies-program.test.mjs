// The script's own bodies through the whole geometry program (the core's WebAssembly build from the
// build tree traces the picture, lays out and places the text): bevels, a colour's own bevel and
// the request's text reach the strap, the clicky keycap and the charm clicker, a colour layer's
// own height and the turn-over too, and the charm clicker's ring hangs on the text's plate when
// asked to.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { boldFont, loadProgram, squareImage, volume } from './test-support.mjs';

await loadProgram({ BeVietnamProBold: boldFont() });

const TEXT = { s: 'AB', font: 'BeVietnamProBold' };
const build = (mode, values, extra = {}) => globalThis.__kvr_build({ mode, values: { size: 40, ...values }, image: squareImage(), ...extra });

const byRole = (built, role) => built.parts.filter((p) => p.role === role);
const zRange = (parts) => {
  let lo = Infinity;
  let hi = -Infinity;
  for (const p of parts) for (let i = 2; i < p.triangles.length; i += 3) { lo = Math.min(lo, p.triangles[i]); hi = Math.max(hi, p.triangles[i]); }
  return [lo, hi];
};

describe("the script's own bodies through the whole program", () => {
  it('bevel the body and a colour by its own setting, where the build used to refuse them', async () => {
    const plain = await build('strap', {});
    const red = plain.palette.findIndex((c) => c.r > 200 && c.g < 100);
    const bevelled = await build('strap', { topBevel: true, topBevelR: 1 }, { layers: { bevels: { [`c${red}`]: { r: 0.4, shape: 'vat', seg: 1 } } } });
    const art = (b) => b.parts.find((p) => !p.role);
    const body = (b) => b.parts.filter((p) => p.role === 'base').reduce((s, p) => s + volume(p.triangles), 0);
    assert.ok(body(bevelled) < body(plain) - 5, 'the body is bevelled');
    // A 0.4 mm chamfer round the art: less than a 1 mm round would take.
    const taken = volume(art(plain).triangles) - volume(art(bevelled).triangles);
    assert.ok(taken > 0.5 && taken < 0.5 * 0.4 * 0.4 * 100 * 1.2, `${taken} mm³ off the art`);
  });

  it("take the base colour chosen for them, and the background's without a choice", async () => {
    for (const mode of ['strap', 'clicky', 'charmclick']) {
      const plain = await build(mode, {});
      const bodyColours = (b) => [...new Set(b.parts.filter((p) => p.role === 'base').map((p) => p.color))];
      const red = plain.palette.findIndex((c) => c.r > 200 && c.g < 100);
      assert.ok(red >= 0, `${mode}: the picture has a red`);
      assert.notDeepEqual(bodyColours(plain), [plain.palette[red].hex], `${mode}: the body is the background's by default`);
      const chosen = await build(mode, {}, { layers: { baseColor: red } });
      assert.deepEqual(bodyColours(chosen), [plain.palette[red].hex], `${mode}: the body in the chosen colour`);
    }
  });

  it('carry the text beside them on the bed or standing on the picture', async () => {
    for (const mode of ['strap', 'clicky', 'charmclick']) {
      const beside = await build(mode, { ringOn: false }, { text: TEXT });
      const [bed] = zRange(beside.parts);
      assert.deepEqual(zRange(byRole(beside, 'chude')), [bed, bed + 2], `${mode}: plate on the bed`);
      assert.ok(byRole(beside, 'chu').length === 1, mode);
      const on = await build(mode, { ringOn: false }, { text: { ...TEXT, side: 'on' } });
      const [plateLo, plateHi] = zRange(byRole(on, 'chude'));
      const [, artHi] = zRange(on.parts.filter((p) => !p.role));
      assert.ok(plateLo > bed + 1 && Math.abs(plateHi - artHi - 2) < 1e-3, `${mode}: plate ${plateLo}..${plateHi}, art to ${artHi}`);
    }
  });

  it("build a strap from the text's letters when asked, and from the picture without a text", async () => {
    const text = { ...TEXT, size: 10, plateW: 1.5 };
    const letters = await build('strap', { thanTu: 'chu', artMode: 'chim' }, { text });
    assert.deepEqual(letters.parts.map((p) => p.name), ['Thân — phần dưới lỗ dây', 'Thân — phần trên lỗ dây', 'Chữ']);
    assert.match(letters.warnings.join(), /Thân dựng từ nét chữ in chữ nổi/);
    // The body hugs the letters standing on it: the text beside a picture strap, 1.5 mm wider all
    // round (to a pixel of the plate's tracing).
    const beside = await build('strap', { ringOn: false }, { text: { ...text, plateOn: false } });
    const [lettersAlone] = byRole(beside, 'chu');
    const span = (parts, axis) => {
      const all = parts.flatMap((p) => Array.from(p.triangles).filter((_, i) => i % 3 === axis));
      return Math.max(...all) - Math.min(...all);
    };
    for (const axis of [0, 1]) assert.ok(Math.abs(span(letters.parts, axis) - span([lettersAlone], axis) - 3) < 0.2, `axis ${axis}: ${span(letters.parts, axis)} round ${span([lettersAlone], axis)}`);
    const [bodyLo, bodyHi] = zRange(byRole(letters, 'base'));
    assert.deepEqual(zRange(byRole(letters, 'chu')), [bodyHi, Math.fround(bodyHi + 1.2)]);
    assert.equal(bodyLo, 0);

    const noText = await build('strap', { thanTu: 'chu' });
    assert.deepEqual(noText.parts.map((p) => p.name), (await build('strap', {})).parts.map((p) => p.name));
    assert.match(noText.warnings.join(), /cần có chữ; chưa có chữ nên thân được dựng từ ảnh nguồn/);
  });

  it("give the clicky's skirt, post and body one colour when linked, and each its own otherwise", async () => {
    const colours = (built) => Object.fromEntries(built.parts.map((p) => [p.name, p.color]));
    const linked = colours(await build('clicky', { linkBody: true, rib: 1 }));
    const apart = await build('clicky', { linkBody: false, rib: 1 });
    const own = colours(apart);
    const body = linked['Mặt trên'];
    for (const name of ['Váy cap', 'Gân gia cố', 'Trụ cắm — thân', 'Trụ cắm — cổ']) assert.equal(linked[name], body, name);
    assert.equal(own['Mặt trên'], body);
    assert.equal(own['Gân gia cố'], own['Váy cap'], 'the ribs go with the skirt');
    assert.equal(own['Trụ cắm — cổ'], own['Trụ cắm — thân']);
    const palette = apart.palette.map((c) => c.hex.toLowerCase());
    for (const name of ['Váy cap', 'Trụ cắm — thân']) {
      assert.match(own[name], /^#[0-9a-f]{6}$/, name);
      assert.ok(!palette.includes(own[name]), `${name}: ${own[name]} is a colour of the picture`);
    }
    assert.notEqual(own['Váy cap'], own['Trụ cắm — thân']);
    assert.equal(new Set(Object.values(own)).size, new Set(Object.values(linked)).size + 2, 'two slots more');
    // The tray keeps the body's colour.
    for (const [name, colour] of Object.entries(own)) if (name.startsWith('Khay')) assert.equal(colour, body, name);
  });

  it("hang the charm clicker's ring on the text's plate when asked, on the charm otherwise", async () => {
    const onCharm = await build('charmclick', { ringOn: true }, { text: TEXT });
    const onPlate = await build('charmclick', { ringOn: true, ringTren: 'chu' }, { text: TEXT });
    const ring = (b) => b.parts.filter((p) => p.name === 'Gờ móc khoá');
    assert.equal(ring(onCharm).length, 1);
    assert.equal(ring(onPlate).length, 0, 'the ring is part of the plate');
    const plate = (b) => volume(byRole(b, 'chude')[0].triangles);
    assert.ok(plate(onPlate) > plate(onCharm) + 10, 'the plate carries the ring');
    const noPlate = await build('charmclick', { ringOn: true, ringTren: 'chu' }, { text: { ...TEXT, plateOn: false } });
    assert.equal(ring(noPlate).length, 1);
    assert.ok(noPlate.warnings.some((w) => w.includes('lỗ móc được gắn vào phần hình')), `${noPlate.warnings}`);
  });

  it("raise a colour to its layer's own height and turn the product over when asked", async () => {
    for (const mode of ['strap', 'clicky', 'charmclick']) {
      const plain = await build(mode, { ringOn: false, artMode: 'noi', artH: 0.8 });
      const red = plain.palette.findIndex((c) => c.r > 200 && c.g < 100);
      const art = (b) => b.parts.filter((p) => !p.role);
      const [, top] = zRange(art(plain));
      const raised = await build(mode, { ringOn: false, artMode: 'noi', artH: 0.8 }, { layers: { heights: { [`c${red}`]: 2 } } });
      const [, raisedTop] = zRange(art(raised));
      assert.ok(Math.abs(raisedTop - top - 1.2) < 1e-3, `${mode}: art to ${raisedTop} instead of ${top}`);

      const flipped = await build(mode, { ringOn: false, artMode: 'noi', artH: 0.8 }, { layers: { flip: true } });
      assert.deepEqual(flipped.measurements, plain.measurements, `${mode}: the same size turned over`);
      const [bed, height] = zRange(plain.parts);
      assert.deepEqual(zRange(flipped.parts), [bed, height], mode);
      // Each part turned about x: what stood at z now stands at the top's height less z.
      const [artLo, artHi] = zRange(art(plain));
      assert.deepEqual(zRange(art(flipped)), [Math.fround(height - artHi), Math.fround(height - artLo)], mode);
      assert.ok(Math.abs(volume(art(flipped)[0].triangles) - volume(art(plain)[0].triangles)) < 1e-3, `${mode}: no triangle turned inside out`);
    }
    await assert.rejects(async () => build('strap', {}, { layers: { flip: 'yes' } }), /INVALID_MAKER_LAYER/);
  });
});
