import assert from 'node:assert/strict';
import { before, describe, it } from 'node:test';
import Module from 'manifold-3d';
import { buildClicky } from './clicky.mjs';
import { assertSolids, holeBounds, modeDefaults, withSolids } from './test-support.mjs';

const defaults = modeDefaults('clicky');

let M;
before(async () => {
  M = await Module();
  M.setup();
});

// A 44 mm cap with rounded corners and a smaller colour patch on it.
const ring = (r, n, round) => Array.from({ length: n }, (_, i) => {
  const a = (2 * Math.PI * i) / n;
  const k = round ? 1 : 1 / Math.max(Math.abs(Math.cos(a)), Math.abs(Math.sin(a))) ** 0.8;
  return [r * k * Math.cos(a), r * k * Math.sin(a)];
});
const picture = (size = 44) => ({
  outline: [ring(size / 2, 48, false)],
  regions: [{ color: '#e63946', polygons: [ring(size / 5, 24, true)] }],
});

const build = (changes = {}, size = 44) => withSolids(buildClicky(M, { ...defaults, assemble: true, ...changes }, picture(size)));

// The size of a slice's holes.
function holeOf(slice) {
  const { lo, hi } = holeBounds(slice);
  return [hi[0] - lo[0], hi[1] - lo[1]];
}

describe('clicky keycap', () => {
  it('makes every solid a closed manifold, apart and assembled, with each kind of top', () => {
    for (const changes of [{ assemble: false }, { artMode: 'phang', flatTop: 0.6, rib: 1.2 }, { housing: false, rib: 0.8 }]) {
      const made = build(changes);
      try {
        assert.ok(made.parts.length > 0);
        assertSolids(made.parts, JSON.stringify(changes));
        const ids = made.parts.map((p) => p.id);
        for (const id of ['Mat-tren', 'Vay', 'Tru-cam-1', 'Tru-cam-2', 'Mau-1']) assert.ok(ids.includes(id), `${id} in ${ids}`);
        assert.equal(ids.some((id) => id.startsWith('Khay')), changes.housing !== false);
        assert.equal(ids.includes('Gan'), Boolean(changes.rib));
      } finally {
        made.free();
      }
    }
  });

  it('cuts the cross socket with the arms and the clearance, at half the post height', () => {
    const cases = [
      { crossL: 4.1, crossW: 1.2, clr: 0.05 },
      { crossL: 5, crossW: 1.5, clr: 0.2 },
      { crossL: 3.5, crossW: 0.9, clr: 0 },
    ];
    for (const c of cases) {
      const made = build({ ...c, postH: 6, socketD: 5, collarH: 1 });
      try {
        const z = made.cap.postBottom + 3;
        const slice = made.part('Tru-cam-1').slice(z);
        const [length, height] = holeOf(slice);
        // One arm's width, measured across it near its end, inside the post's wall.
        const disc = M.CrossSection.circle(2.8, 64);
        const cross = disc.subtract(slice);
        const strip = M.CrossSection.square([0.1, 10], true).translate([c.crossL / 2 - 0.2, 0]);
        const arm = cross.intersect(strip);
        const b = arm.bounds();
        for (const x of [slice, disc, cross, strip, arm]) x.delete();
        const expected = [c.crossL + c.clr, c.crossL + c.clr, c.crossW + c.clr];
        [length, height, b.max[1] - b.min[1]].forEach((got, i) => assert.ok(Math.abs(got - expected[i]) <= 0.02, `${JSON.stringify(c)}: ${got} against ${expected[i]}`));
      } finally {
        made.free();
      }
    }
  });

  it('makes the switch pocket as wide as asked, above the pin pocket and below the mouth', () => {
    for (const c of [{ plateHole: 14.05, pinW: 11.5, hMouth: 15.4 }, { plateHole: 15, pinW: 14, hMouth: 17 }]) {
      const made = build(c);
      try {
        const sliceAt = (id) => {
          const box = made.part(id).boundingBox();
          const slice = made.part(id).slice((box.min[2] + box.max[2]) / 2);
          const size = holeOf(slice);
          slice.delete();
          return size;
        };
        assert.deepEqual(sliceAt('Khay-o2').map((w) => Math.round(w * 1000) / 1000), [c.plateHole, c.plateHole]);
        assert.deepEqual(sliceAt('Khay-o3').map((w) => Math.round(w * 1000) / 1000), [c.pinW, c.pinW]);
        assert.deepEqual(sliceAt('Khay-o1').map((w) => Math.round(w * 1000) / 1000), [c.hMouth, c.hMouth]);
      } finally {
        made.free();
      }
    }
  });

  it('cuts the clip pocket to the switch body, with its grooves, and the holes under the switch', () => {
    const c = { hKieu: 'mx', mxBody: 14.1, mxClipD: 0.6, mxClipW: 5, mxClipH: 1.5, mxClipZ: 1, mxDepth: 8 };
    const cases = [['holes through a thin floor', { hFloor: 1.4, mxLoSau: 1.6 }, 3], ['blind holes in a thick floor', { hFloor: 2.2, mxLoSau: 1.6 }, 0]];
    for (const [name, floor, throughHoles] of cases) {
      const made = build({ ...c, ...floor });
      try {
        for (const { id, solid } of made.parts) assert.equal(solid.status(), 'NoError', `${name}: ${id}`);
        const pocket = made.part('Khay-o2');
        const top = pocket.boundingBox().max[2];
        const at = (z) => {
          const slice = pocket.slice(z);
          const size = holeOf(slice).map((w) => Math.round(w * 1000) / 1000);
          slice.delete();
          return size;
        };
        // 14.1 + 2 × 0.6 across the grooves.
        assert.deepEqual(at(top - c.mxClipZ - c.mxClipH / 2), [c.mxBody, 15.3], `${name}: in the groove`);
        assert.deepEqual(at(top - c.mxClipZ - c.mxClipH - 0.5), [c.mxBody, c.mxBody], `${name}: below the groove`);
        assert.ok(Math.abs(top - pocket.boundingBox().min[2] - c.mxDepth) < 1e-4, name);
        const bottom = made.part('Khay-day').slice(0.1);
        const rings = bottom.toPolygons().length;
        bottom.delete();
        assert.equal(rings - 1, throughHoles, `${name}: holes at the tray's bottom`);
      } finally {
        made.free();
      }
    }
  });

  it('places the cap on the switch so the skirt lands on the stop ridge at the end of the travel', () => {
    const made = build({ travel: 3.6 });
    try {
      const top = (id) => made.part(id).boundingBox().max[2];
      const bottom = (id) => made.part(id).boundingBox().min[2];
      assert.ok(Math.abs(top('Khay-chan') - (bottom('Vay') - 3.6)) < 1e-4);
      assert.ok(Math.abs(top('Khay-vanh') - (top('Mat-tren') + defaults.rimOver)) < 1e-4);
      // The stem's top meets the end of the socket.
      const stemTop = top('Khay-o1') - defaults.hRecess + 1.5 + defaults.stemH;
      assert.ok(Math.abs(bottom('Tru-cam-1') + defaults.socketD - stemTop) < 1e-4);
    } finally {
      made.free();
    }
  });

  it('still builds when options conflict, saying what it changed', () => {
    const cases = [
      ['a mouth narrower than the pocket', { plateHole: 15.5, hMouth: 14.5 }, 44, /Miệng hốc được nới lên 15.9 mm/],
      ['a socket deeper than the post', { socketD: 8, postH: 5 }, 44, /Hốc chữ thập được thu về 5 mm/],
      ['a cap too small for the tray', {}, 16, /Mặt cap được phóng to/],
      ['a flat top thicker than the plate', { artMode: 'phang', flatTop: 3 }, 44, /Lớp màu mặt trên được thu về 1.4 mm/],
    ];
    for (const [name, changes, size, warning] of cases) {
      const made = build(changes, size);
      try {
        assert.ok(made.warnings.some((w) => warning.test(w)), `${name}: ${made.warnings}`);
        for (const { id, solid } of made.parts) assert.equal(solid.status(), 'NoError', `${name}: ${id}`);
      } finally {
        made.free();
      }
    }
  });

  it('closes a face of separate shapes to their hull instead of growing it without end', () => {
    // Three blobs of a picture on white, each 8 mm across, with gaps over the switch between them.
    const blob = (x, y) => ring(4, 24, true).map(([a, b]) => [a + x, b + y]);
    const made = buildClicky(M, { ...defaults, assemble: true }, {
      outline: [blob(-7, -6), blob(7, -6), blob(0, 7)],
      regions: [{ color: '#e63946', polygons: [blob(0, 7)] }],
    });
    try {
      assert.ok(made.warnings.some((w) => /lấp kín quanh hình/.test(w)), String(made.warnings));
      const cap = made.parts.find((p) => p.id === 'Vay').solid.boundingBox();
      assert.ok(cap.max[0] - cap.min[0] < 80, `the cap stays keycap-sized: ${cap.max[0] - cap.min[0]} mm`);
      for (const { id, solid } of made.parts) assert.equal(solid.status(), 'NoError', id);
    } finally {
      made.parts.forEach((p) => p.solid.delete());
    }
  });

  it('grows a small cap until its skirt clears the switch boss', () => {
    const made = build({}, 16);
    try {
      const skirt = made.part('Vay').slice(made.part('Vay').boundingBox().min[2] + 0.1);
      const boss = made.part('Khay-o1').slice(made.part('Khay-o1').boundingBox().min[2] + 0.1);
      const overlap = skirt.intersect(boss);
      assert.equal(overlap.isEmpty(), true);
      for (const x of [skirt, boss, overlap]) x.delete();
    } finally {
      made.free();
    }
  });
});
