import assert from 'node:assert/strict';
import { before, describe, it } from 'node:test';
import Module from 'manifold-3d';
import { buildClicky } from './clicky.mjs';
import { fitSwitch } from './switch-fit.mjs';
import { circle, modeDefaults } from './test-support.mjs';
import { trianglesOf } from './triangles.mjs';

const defaults = modeDefaults('clicky');

let M;
before(async () => {
  M = await Module();
  M.setup();
});

// A 44 mm cap, round enough to cover the tray's boss.
const picture = { outline: [circle(22, 48)], regions: [{ color: '#e63946', polygons: [circle(8, 24)] }] };

// The assembly result of a clicky with `changes`, tried with `moves`; the switch's pieces as
// triangles.
function tried(changes = {}, moves = {}) {
  const made = buildClicky(M, { ...defaults, housing: true, assemble: true, ...changes }, picture);
  try {
    const result = fitSwitch(M, made, { x: 0, y: 0, z: 0, xoay: 0, lat: false, ...moves });
    const parts = result.parts.map(({ solid, ...p }) => {
      const triangles = trianglesOf(solid);
      solid.delete();
      return { ...p, triangles };
    });
    return { ...result, parts };
  } finally {
    for (const p of made.parts) p.solid.delete();
  }
}

const along = (part, axis) => part.triangles.filter((_, i) => i % 3 === axis);
const lowest = (part, axis) => Math.min(...along(part, axis));
const highest = (part, axis) => Math.max(...along(part, axis));
const near = (a, b, what) => assert.ok(Math.abs(a - b) < 1e-3, `${what}: ${a} against ${b}`);
const piece = (result, role, name = '') => result.parts.find((p) => p.role === role && p.name.includes(name));

describe('clicky trial assembly', () => {
  it('reads each fit figure off the tray and cap values', () => {
    // The stepped pocket leaves the 3.3 mm metal pins 3.25 mm under the 5.1 mm body, so they land
    // first and hold the shoulder 0.05 mm up; the clip pocket's 8 + 0.4 mm fit them exactly. The
    // cap's skirt stops 4.2 mm above the ridge, so the switch's own 4 mm travel ends the press.
    const cases = [
      { changes: {}, fit: { lechVai: 0.05, chanKimLoai: 0, delta: 0.05, nhanMax: 4 }, chan: /^chân kim loại trên đáy khay$/ },
      { changes: { hRecess: 3.5 }, fit: { lechVai: -1.95, chanKimLoai: 0, delta: 0.05, nhanMax: 4 } },
      { changes: { hKieu: 'mx' }, fit: { lechVai: 0, chanKimLoai: 0, delta: 0, nhanMax: 4 }, chan: /vai switch trên bệ đỡ vai và chân kim loại trên đáy khay/ },
      { changes: { hKieu: 'mx', mxDepth: 9 }, fit: { lechVai: 0, chanKimLoai: 1, delta: 0 }, chan: /^vai switch trên bệ đỡ vai$/ },
      { changes: { hKieu: 'mx', mxDepth: 7.5 }, fit: { lechVai: 0.5, chanKimLoai: 0, delta: 0.5 }, vuong: /Vai switch chưa chạm bệ đỡ.*0\.5 mm/ },
      // A taller stem setting puts the socket end above the real stem: the cap sits lower and meets
      // the ridge before the switch bottoms out.
      { changes: { stemH: 11 }, fit: { delta: -0.95, nhanMax: 3.25 }, vuong: /Cap chạm khay sau 3\.25 mm/ },
      { changes: { stemH: 9 }, fit: { delta: 1.05, nhanMax: 4 } },
      { changes: { travel: 3 }, fit: { nhanMax: 3.05 }, vuong: /Cap chạm khay sau 3\.05 mm/ },
    ];
    for (const { changes, fit, chan, vuong } of cases) {
      const result = tried(changes);
      const what = JSON.stringify(changes);
      assert.equal(result.assembled, true, what);
      assert.equal(result.flipped, false, what);
      for (const [key, value] of Object.entries(fit)) near(result.fit[key], value, `${what} ${key}`);
      if (chan) assert.match(result.fit.chan, chan, what);
      if (vuong) assert.match(result.fit.vuong, vuong, what);
      else assert.equal(result.fit.vuong, undefined, `${what}: ${result.fit.vuong}`);
    }
  });

  it('moves the switch as the trial asks, and seats the cap only on a stem that enters its socket', () => {
    const still = tried();
    const cases = [
      { moves: { z: 2 }, axis: 2, shift: 2, assembled: true, delta: 2.05, vuong: /nhấc cao hơn chỗ tựa 2 mm/ },
      { moves: { z: -1 }, axis: 2, shift: -1, assembled: true, delta: -0.95, nhanMax: 3.25, vuong: /Switch lấn vào khay 1 mm/ },
      // Pushed as deep as the page lets it, the seated cap is in the tray already (and would come
      // out under the floor if let down further).
      { moves: { z: -20 }, axis: 2, shift: -20, assembled: true, delta: -19.95, nhanMax: 0, vuong: /Cap chạm khay ngay khi lắp/ },
      // Off the pocket the body lands on the boss top.
      { moves: { x: 3 }, axis: 0, shift: 3, assembled: false, delta: 0, vuong: /thân switch trên miệng hốc.*lệch khỏi hốc chữ thập/ },
      { moves: { y: -2 }, axis: 1, shift: -2, assembled: false, delta: 0 },
      { moves: { xoay: 90 }, assembled: true, delta: 0.05 },
      { moves: { xoay: 45 }, assembled: false, delta: 0, vuong: /lệch khỏi hốc chữ thập/ },
    ];
    for (const { moves, axis, shift, assembled, delta, nhanMax = 4, vuong } of cases) {
      const result = tried({}, moves);
      const what = JSON.stringify(moves);
      assert.equal(result.assembled, assembled, what);
      near(result.fit.delta, delta, `${what} delta`);
      near(result.fit.nhanMax, nhanMax, `${what} nhanMax`);
      if (vuong) assert.match(result.fit.vuong, vuong, what);
      if (axis !== undefined) result.parts.forEach((p, i) => near(lowest(p, axis) - lowest(still.parts[i], axis), shift, `${what} ${p.name}`));
    }
  });

  it('turns a flipped switch stem down onto the floor and leaves the cap where it was built', () => {
    const result = tried({}, { lat: true });
    assert.equal(result.flipped, true);
    assert.equal(result.assembled, false);
    assert.equal(result.fit.delta, 0);
    assert.ok(highest(piece(result, 'truc'), 2) <= lowest(piece(result, 'vo', 'thân'), 2) + 1e-4);
    assert.match(result.fit.chan, /^trục switch trên đáy khay$/);
    assert.match(result.fit.vuong, /Switch đang lật/);
  });

  it('refuses to seat the cap on a socket narrower than the stem', () => {
    const result = tried({ crossW: 0.8, clr: 0 });
    assert.equal(result.assembled, false);
    assert.match(result.fit.vuong, /hẹp hơn trục switch mẫu/);
  });

  it('gives the switch as closed meshes, one stem among them, standing in the pocket', () => {
    const result = tried({ hKieu: 'mx' });
    assert.deepEqual(result.parts.map((p) => p.role), ['vo', 'vo', 'vo', 'chan', 'truc']);
    for (const part of result.parts) {
      assert.ok(part.triangles.length > 0 && part.triangles.length % 9 === 0, part.name);
      // Each edge is walked once each way.
      const edges = new Map();
      const key = (i) => Array.from(part.triangles.slice(3 * i, 3 * i + 3)).join(',');
      for (let t = 0; t < part.triangles.length / 9; t += 1)
        for (let k = 0; k < 3; k += 1) {
          const edge = `${key(3 * t + k)}>${key(3 * t + ((k + 1) % 3))}`;
          edges.set(edge, (edges.get(edge) ?? 0) + 1);
        }
      for (const [edge, n] of edges) {
        const [a, b] = edge.split('>');
        assert.equal(n, 1, `${part.name} ${edge}`);
        assert.equal(edges.get(`${b}>${a}`), 1, `${part.name} ${edge}`);
      }
    }
    // The body fills the 14 mm plate hole; the pins reach the clip pocket's floor.
    const body = piece(result, 'vo', 'thân');
    near(highest(body, 0) - lowest(body, 0), 14, 'body');
    near(lowest(piece(result, 'chan'), 2), defaults.hFloor, 'pin tips');
  });
});
