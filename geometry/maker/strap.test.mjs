import assert from 'node:assert/strict';
import { before, describe, it } from 'node:test';
import Module from 'manifold-3d';
import { buildStrap } from './strap.mjs';
import { assertSolids, catalog, holeBounds, modeDefaults, square, withSolids } from './test-support.mjs';

const defaults = modeDefaults('strap');

let M;
before(async () => {
  M = await Module();
  M.setup();
});

// A 40 mm square body with a colour patch: its sides are where the tube leaves it.
const picture = { outline: [square(40)], regions: [{ color: '#e63946', polygons: [square(12)] }] };

function build(changes = {}) {
  const made = withSolids(buildStrap(M, { ...defaults, ...changes }, picture));
  return { ...made, body: () => M.Manifold.union(made.part('Than-duoi'), made.part('Than-tren')) };
}

// The hole in the body's cross-section across x = 0 (the tube at 0° runs along x): its extent in
// y and z and its centre, and the section's area.
function across(body) {
  const turned = body.rotate([0, 90, 0]);
  const slice = turned.slice(0);
  const { lo, hi } = holeBounds(slice);
  const area = slice.area();
  slice.delete();
  turned.delete();
  // The turn sends z to x: the slice's x is z, its y is y.
  return { h: hi[0] - lo[0], w: hi[1] - lo[1], z: (lo[0] + hi[0]) / 2, y: (lo[1] + hi[1]) / 2, area };
}

// Whether a small cube at the point lies in the solid.
function solidAt(solid, at) {
  const probe = M.Manifold.cube([0.2, 0.2, 0.2], true).translate(at);
  const hit = solid.intersect(probe);
  const inside = hit.volume() > 0.004;
  probe.delete();
  hit.delete();
  return inside;
}

describe('strap body', () => {
  it('makes every solid a closed manifold, with the tube through both halves of the body', () => {
    const cases = [{}, { strapSlot: 6 }, { strapSlot: 3, strapSlotDir: 'doc' }, { strapAngle: 45, strapOff: 4 }, { artMode: 'phang', flatTop: 0.8 }, { rimOn: true, rimH: 0.6, rotObj: 30 }];
    for (const changes of cases) {
      const made = build(changes);
      try {
        const ids = made.parts.map((p) => p.id);
        for (const id of ['Than-duoi', 'Than-tren', 'Mau-1']) assert.ok(ids.includes(id), `${id} in ${ids}`);
        assert.equal(ids.includes('Vien-ngoai'), changes.rimOn === true);
        assertSolids(made.parts, JSON.stringify(changes));
        assert.deepEqual(made.warnings, [], JSON.stringify(changes));
      } finally {
        made.free();
      }
    }
  });

  it('builds the mode preset and every strap preset', () => {
    const presets = [{}, ...catalog.PRESETS.filter((p) => p.m === 'strap').map((p) => p.v)];
    for (const values of presets) {
      const made = build(values);
      try {
        assert.ok(made.tube, JSON.stringify(values));
        for (const { id, solid } of made.parts) assert.equal(solid.status(), 'NoError', id);
      } finally {
        made.free();
      }
    }
  });

  it('moves the tube as each control says', () => {
    // The 18-sided hole has a corner straight up and down, so its height is the full diameter.
    const cases = [
      ['a wider hole', { strapD: 6 }, { h: 2, w: null, z: 0, y: 0 }],
      ['a slot side by side', { strapSlot: 6 }, { h: 0, w: 6, z: 0, y: 0 }],
      ['a slot one strand over the other', { strapSlot: 3, strapSlotDir: 'doc' }, { h: 3, w: 0, z: 0, y: 0 }],
      ['a lower tube', { strapZ: 3.2 }, { h: 0, w: 0, z: -1.8, y: 0 }],
      ['a tube off the centre', { strapOff: 5 }, { h: 0, w: 0, z: 0, y: 5 }],
      ['a thicker body', { baseH: 14 }, { h: 0, w: 0, z: 0, y: 0 }],
    ];
    const base = build({ strapCham: 0 });
    const b = across(base.body());
    base.free();
    for (const [name, changes, moves] of cases) {
      const made = build({ strapCham: 0, ...changes });
      try {
        assert.deepEqual(made.warnings, [], name);
        const got = across(made.body());
        for (const k of ['h', 'w', 'z', 'y']) {
          if (moves[k] === null) assert.ok(got[k] > b[k], `${name}: ${k}`);
          else assert.ok(Math.abs(got[k] - b[k] - moves[k]) < 0.01, `${name}: ${k} moved ${got[k] - b[k]}, not ${moves[k]}`);
        }
      } finally {
        made.free();
      }
    }
  });

  it('makes the hole rounder with more sides, and chamfers its ends', () => {
    const area = (changes) => {
      const made = build({ strapCham: 0, ...changes });
      const a = across(made.body()).area;
      made.free();
      return a;
    };
    const r = 2;
    const polygon = (n) => (n / 2) * r * r * Math.sin((2 * Math.PI) / n);
    assert.ok(Math.abs(area({ strapSeg: 6 }) - area({ strapSeg: 40 }) - (polygon(40) - polygon(6))) < 0.01);

    const volume = (cham) => {
      const made = build({ strapCham: cham, strapSeg: 40 });
      const v = made.body().volume();
      made.free();
      return v;
    };
    // Two frustums from r + c at the face down to r at depth c, less the tube they replace.
    const c = 1;
    const frustum = (Math.PI * c * (r * r + r * (r + c) + (r + c) ** 2)) / 3 - Math.PI * r * r * c;
    const removed = volume(0) - volume(c);
    assert.ok(Math.abs(removed - 2 * frustum) < 0.05 * 2 * frustum, `removed ${removed}, about ${2 * frustum}`);
  });

  it('turns the tube, and the whole object, by the angles asked', () => {
    // A point in the tube near the +x side, and one near the +y side.
    const nearX = [18, 0, 5];
    const nearY = [0, 18, 5];
    const cases = [
      ['along x', {}, false, true],
      ['along y', { strapAngle: 90 }, true, false],
      ['the object turned a quarter', { rotObj: 90 }, true, false],
      ['turned back by both', { strapAngle: 90, rotObj: 90 }, false, true],
    ];
    for (const [name, changes, solidNearX, solidNearY] of cases) {
      const made = build(changes);
      try {
        const body = made.body();
        assert.equal(solidAt(body, nearX), solidNearX, `${name}: near x`);
        assert.equal(solidAt(body, nearY), solidNearY, `${name}: near y`);
        body.delete();
      } finally {
        made.free();
      }
    }
  });

  it('lays the picture on top and splits the body at the tube', () => {
    const cases = [
      ['raised', {}, 10, 10.8],
      ['raised on an underlay', { rimOn: true, rimH: 0.6 }, 10.6, 11.4],
      ['flush', { artMode: 'phang', flatTop: 1 }, 9, 10],
      ['raised on a thicker body', { baseH: 14 }, 14, 14.8],
    ];
    for (const [name, changes, bottom, top] of cases) {
      const made = build(changes);
      try {
        const box = made.part('Mau-1').boundingBox();
        assert.ok(Math.abs(box.min[2] - bottom) < 1e-4 && Math.abs(box.max[2] - top) < 1e-4, `${name}: ${box.min[2]}..${box.max[2]}`);
        assert.ok(Math.abs(made.part('Than-duoi').boundingBox().max[2] - defaults.strapZ) < 1e-4, name);
      } finally {
        made.free();
      }
    }
  });

  it('keeps the tube open through a flush picture that reaches down to it', () => {
    const made = build({ artMode: 'phang', flatTop: 6 });
    try {
      for (const { id, solid } of made.parts) assert.equal(solid.status(), 'NoError', id);
      assert.equal(solidAt(made.part('Mau-1'), [0, 0, 5.5]), false);
      assert.equal(solidAt(made.part('Mau-1'), [0, 0, 8]), true);
    } finally {
      made.free();
    }
  });

  it('still builds when options conflict, saying what it changed', () => {
    const cases = [
      ['a hole thicker than the body', { baseH: 4 }, /Ø lỗ luồn dây được thu về 3.2 mm/, { h: 3.2 }],
      ['an upright slot too long for the body', { strapSlot: 8, strapSlotDir: 'doc' }, /Độ kéo dài lỗ được thu về 5.2 mm/, { h: 9.2 }],
      ['a tube too high', { strapZ: 9 }, /Cao độ tâm lỗ được dời về 7.6 mm/, { z: 7.6 }],
      ['a tube off the body', { strapOff: 25 }, /nằm ngoài thân; lỗ đã bỏ/, null],
      ['a body too thin for any tube', { baseH: 1.6 }, /quá mỏng cho lỗ luồn dây; lỗ đã bỏ/, null],
    ];
    for (const [name, changes, warning, hole] of cases) {
      const made = build({ strapCham: 0, ...changes });
      try {
        assert.ok(made.warnings.some((w) => warning.test(w)), `${name}: ${made.warnings}`);
        for (const { id, solid } of made.parts) assert.equal(solid.status(), 'NoError', `${name}: ${id}`);
        const body = made.body();
        if (hole === null) {
          assert.equal(made.tube, null, name);
          assert.ok(Math.abs(body.volume() - 1600 * made.values.baseH) < 1e-3, name);
        } else {
          const got = across(body);
          for (const [k, want] of Object.entries(hole)) assert.ok(Math.abs(got[k] - want) < 0.01, `${name}: ${k} ${got[k]}`);
          // Walls stay above and below it.
          assert.ok(got.z - got.h / 2 >= 0.4 - 1e-6 && got.z + got.h / 2 <= made.values.baseH - 0.4 + 1e-6, name);
        }
        body.delete();
      } finally {
        made.free();
      }
    }
  });
});

describe('strap body built from letters', () => {
  // Two 6 mm letters 8 mm apart, laid out where the core put them (off the centre), and a mark.
  const A = square(6, 20, 4);
  const B = square(6, 28, 4);
  const letters = (rings, more = {}) => ({ letters: { rings, plate: null, grow: 1.2, height: 1.2, ...more } });
  const fromLetters = (picture, changes = {}) => {
    const made = withSolids(buildStrap(M, { ...defaults, strapCham: 0, ...changes }, picture));
    const body = M.Manifold.union(made.part('Than-duoi'), made.part('Than-tren'));
    return { ...made, body };
  };
  const pieces = (solid) => {
    const list = solid.decompose();
    list.forEach((p) => p.delete());
    return list.length;
  };

  it('hugs the letters, centred, with them raised on it and the tube through one body', () => {
    const cases = [
      // Grown by 1.2 mm the letters meet: the body is their hug, 6 + 8 + 2.4 mm across.
      ['letters grown into one', letters([A, B]), [16.4, 8.4], null],
      // The text's plate is the hug when the text has one.
      ['the plate as it comes', letters([A, B], { plate: [square(20, 24, 4)] }), [20, 20], null],
      // 14 mm apart they stay apart: the spine along the tube joins them.
      ['letters joined by the spine', letters([square(6, 0, 0), square(6, 14, 0)]), [22.4, 8.4], null],
      // A mark 5 mm over its letter stays clear of the spine by a hair: it is welded on.
      ['a mark welded on', letters([square(6, 0, 0), square(2, 0, 9)]), null, /được hàn liền \(bo /],
      // A mark farther off than any welding reaches (the tube moved onto the letter): the body
      // closes round them whole.
      ['a mark too far off', letters([square(30, 0, 0), square(2, 0, 60)]), null, /được lấp kín quanh cả dòng chữ/, { strapOff: -23 }],
    ];
    for (const [name, picture, size, warning, changes] of cases) {
      const made = fromLetters(picture, changes);
      try {
        assertSolids(made.parts, name);
        assert.deepEqual(made.parts.map((p) => p.id), ['Than-duoi', 'Than-tren', 'Chu'], name);
        if (warning) assert.ok(made.warnings.some((w) => warning.test(w)), `${name}: ${made.warnings}`);
        else assert.deepEqual(made.warnings, [], name);
        assert.equal(pieces(made.body), 1, `${name}: one body`);
        assert.ok(made.tube, name);
        const box = made.body.boundingBox();
        assert.ok(Math.abs(box.min[0] + box.max[0]) < 1e-3 && Math.abs(box.min[1] + box.max[1]) < 1e-3, `${name}: centred`);
        if (size) assert.ok(Math.abs(box.max[0] - box.min[0] - size[0]) < 0.05 && Math.abs(box.max[1] - box.min[1] - size[1]) < 0.05, `${name}: ${box.max[0] - box.min[0]} × ${box.max[1] - box.min[1]}`);
        // The letters stand on the top, within the body's outline.
        const chu = made.part('Chu').boundingBox();
        assert.ok(Math.abs(chu.min[2] - defaults.baseH) < 1e-4 && Math.abs(chu.max[2] - defaults.baseH - 1.2) < 1e-4, name);
        const under = made.part('Chu').translate([0, 0, -1.7]);
        const outside = under.subtract(made.body);
        assert.ok(outside.volume() < 1e-6, `${name}: letters over the edge`);
        [under, outside].forEach((s) => s.delete());
      } finally {
        made.body.delete();
        made.free();
      }
    }
  });

  it('gives the tube a wall on each side along the spine between the letters, at any angle', () => {
    // Two letters 16 mm apart along the tube; in the gap between them only the spine stands.
    const cases = [
      ['across', {}, (u) => [u, 0], 4],
      ['upright', { strapAngle: 90 }, (u) => [0, u], 4],
      ['a slot side by side', { strapSlot: 6 }, (u) => [u, 0], 10],
    ];
    for (const [name, changes, along, hole] of cases) {
      const made = fromLetters(letters([square(6, ...along(-8)), square(6, ...along(8))]), changes);
      try {
        assert.deepEqual(made.warnings, [], name);
        assert.equal(pieces(made.body), 1, name);
        // Sideways from the tube's axis in the gap: the tube, its wall, then nothing.
        const side = (w) => { const [x, y] = along(w); return [-y, x]; };
        const z = defaults.strapZ;
        assert.equal(solidAt(made.body, [...side(0), z]), false, `${name}: the tube`);
        for (const sign of [-1, 1]) {
          assert.equal(solidAt(made.body, [...side(sign * (hole / 2 + 0.5)), z]), true, `${name}: its wall`);
          assert.equal(solidAt(made.body, [...side(sign * (hole / 2 + 1.5)), z]), false, `${name}: past the spine`);
        }
      } finally {
        made.body.delete();
        made.free();
      }
    }
  });
});
