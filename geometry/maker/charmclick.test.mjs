import assert from 'node:assert/strict';
import { before, describe, it } from 'node:test';
import Module from 'manifold-3d';
import { buildCharmClick } from './charmclick.mjs';
import { assertSolids, catalog, circle, modeDefaults, withSolids } from './test-support.mjs';

const defaults = { ...modeDefaults('charmclick'), ccChu: 'AB' };

let M;
before(async () => {
  M = await Module();
  M.setup();
});

// A 40 mm round charm, narrow at its foot, with a colour patch; two letters set at 10 mm:
// an "A" 8 mm square with a hole, a "B" 4 × 8 mm bar, a plain "C" and a wide "W".
const rect = (w, h, x = 0, y = 0) => [[x - w / 2, y - h / 2], [x + w / 2, y - h / 2], [x + w / 2, y + h / 2], [x - w / 2, y + h / 2]];
const picture = { outline: [circle(20, 64)], regions: [{ color: '#e63946', polygons: [rect(10, 10)] }] };
const glyphs = {
  size: 10,
  list: [
    { name: 'A', regions: [{ outer: rect(8, 8), holes: [rect(3, 3).reverse()] }] },
    { name: 'B', regions: [{ outer: rect(4, 8), holes: [] }] },
    { name: 'C', regions: [{ outer: rect(8, 8), holes: [] }] },
    { name: 'W', regions: [{ outer: rect(11, 8), holes: [] }] },
  ],
};

function build(changes = {}, letters = glyphs) {
  const made = withSolids(buildCharmClick(M, { ...defaults, ...changes }, picture, letters));
  const box = (id) => made.part(id).boundingBox();
  const extent = (id, a) => box(id).max[a] - box(id).min[a];
  return { ...made, box, extent };
}

function solidAt(solid, at) {
  const probe = M.Manifold.cube([0.1, 0.1, 0.1], true).translate(at);
  const hit = solid.intersect(probe);
  const inside = hit.volume() > 0.0005;
  probe.delete();
  hit.delete();
  return inside;
}

// The size of the letter on the i-th keycap.
function letterBox(made, i) {
  const y = made.layout.y0 - defaults.ccBuoc * (i + 0.5) + made.layout.dy;
  const window = M.Manifold.cube([100, defaults.ccBuoc, 100], true).translate([0, y, 0]);
  const letter = made.part('Keycap-chu').intersect(window);
  const b = letter.boundingBox();
  window.delete();
  letter.delete();
  return [b.max[0] - b.min[0], b.max[1] - b.min[1]];
}


describe('charm clicker', () => {
  it('makes every solid a closed manifold, for each grip and with the body, keycaps or neither', () => {
    const cases = [{}, ...['tron', 'ngang', 'song', 'cheo', 'kimcuong'].map((ccVach) => ({ ccVach })), { ccLapRap: true, ccHo: 0.2 }, { ccPhim: false }, { ccThan: false }, { artMode: 'phang' }];
    for (const changes of cases) {
      const made = build(changes);
      try {
        const ids = made.parts.map((p) => p.id);
        for (const id of ['De-ngam', 'De', 'Mau-1']) assert.ok(ids.includes(id), `${id} in ${ids}`);
        const body = changes.ccThan !== false;
        assert.equal(ids.includes('Than-clicker') && ids.includes('Than-dau-ngam'), body, JSON.stringify(changes));
        assert.equal(ids.includes('Keycap') && ids.includes('Keycap-chu'), body && changes.ccPhim !== false, JSON.stringify(changes));
        assertSolids(made.parts, JSON.stringify(changes));
        assert.deepEqual(made.warnings, [], JSON.stringify(changes));
      } finally {
        made.free();
      }
    }
  });

  it('builds the mode preset and every charm clicker preset', () => {
    for (const values of [{}, ...catalog.PRESETS.filter((p) => p.m === 'charmclick').map((p) => p.v)]) {
      const made = build(values);
      try {
        for (const { id, solid } of made.parts) assert.equal(solid.status(), 'NoError', `${id} ${JSON.stringify(values)}`);
        assert.equal(made.layout.sockets, 2);
      } finally {
        made.free();
      }
    }
  });

  it('cuts the groove with its mouth, bottom, depth and clearance, and the tail fills it', () => {
    for (const ho of [0, 0.2]) {
      const made = build({ ccLapRap: true, ccHo: ho });
      try {
        const charm = made.part('De-ngam');
        const tail = made.part('Than-dau-ngam');
        const y0 = made.layout.y0;
        const { ccMieng: m, ccDay: d, ccSau: s, ccCao: h } = defaults;
        // Just inside and just outside the groove's walls, at its mouth and at its bottom.
        const e = 0.1;
        for (const [y, half] of [[y0 + e, m / 2 + ho], [y0 + s + ho - e, d / 2 + ho]]) {
          assert.equal(solidAt(charm, [half - e, y, 4]), false, `ho ${ho}: groove at y ${y}`);
          assert.equal(solidAt(charm, [half + e, y, 4]), true, `ho ${ho}: wall at y ${y}`);
        }
        assert.equal(solidAt(charm, [0, y0 + s + ho + e, 4]), true, `ho ${ho}: behind the groove`);
        assert.equal(solidAt(made.part('De'), [0, y0 + s, h + ho + e]), true, `ho ${ho}: above the groove`);
        assert.equal(solidAt(charm, [0, y0 + s / 2, h + ho - e]), false, `ho ${ho}: below the groove's top`);
        const overlap = charm.intersect(tail);
        assert.ok(overlap.volume() < 1e-6, `ho ${ho}: the tail overlaps the charm`);
        overlap.delete();
        assert.ok(Math.abs(made.extent('Than-dau-ngam', 0) - d) < 1e-4 && Math.abs(made.box('Than-dau-ngam').max[2] - h) < 1e-4);
      } finally {
        made.free();
      }
    }
  });

  it('moves the product as each control says', () => {
    // [what, changes, measurement, expected change]
    const bodyLength = (m) => m.extent('Than-clicker', 1);
    const cases = [
      ['a socket more', { ccTheoChu: false, ccSoHoc: 3 }, bodyLength, 24],
      ['a letter more', { ccChu: 'ABC' }, bodyLength, 24],
      ['a longer pitch', { ccBuoc: 26 }, bodyLength, 4],
      ['a wider body', { ccRong: 33 }, (m) => m.extent('Than-clicker', 0), 4],
      ['a taller body', { ccCaoThan: 22 }, (m) => m.extent('Than-clicker', 2), 4],
      ['a wider mouth', { ccMieng: 7.6 }, (m) => m.part('Than-dau-ngam').volume(), (1 / 2) * 2 * 8.5],
      ['a wider bottom', { ccDay: 10 }, (m) => m.part('Than-dau-ngam').volume(), (1 / 2) * 2 * 8.5],
      ['a deeper groove', { ccSau: 3 }, (m) => m.extent('Than-dau-ngam', 1), 1],
      ['a taller groove', { ccCao: 10 }, (m) => m.box('De-ngam').max[2], 1.5],
      // (m + d) / 2 × s grows from 15.6 to 18.04 mm² with 0.2 mm each side.
      ['clearance in the groove', { ccHo: 0.2 }, (m) => {
        const slice = m.part('De-ngam').slice(4);
        const near = slice.intersect(M.CrossSection.square([12, 2.5]).translate([-6, m.layout.y0]));
        const groove = 12 * 2.5 - near.area();
        slice.delete();
        near.delete();
        return groove;
      }, 2.44],
      ['a wider foot', { ccPhang: 35 }, (m) => {
        const slice = m.part('De-ngam').slice(4);
        const foot = slice.intersect(M.CrossSection.square([80, 0.5]).translate([-40, m.layout.y0]));
        const b = foot.bounds();
        slice.delete();
        foot.delete();
        return b.max[0] - b.min[0];
      }, 6],
      ['the joint moved sideways', { ccOffX: 5 }, (m) => m.box('Than-dau-ngam').min[0] + m.box('Than-clicker').min[0], 10],
      ['the body on the charm', { ccLapRap: true }, (m) => m.box('Than-clicker').max[1], 8],
      ['a thicker charm', { baseH: 20 }, (m) => m.box('De').max[2], 2],
      // The letters come at 10 mm and are set at 12: the "B" is 4.8 × 9.6 mm.
      ['a smaller letter', { ccChuCo: 8 }, (m) => m.extent('Keycap-chu', 1), -3.2],
      ['a taller letter', { ccChuCao: 1.6 }, (m) => m.box('Keycap-chu').max[2], 0.8],
      ['letters along the body', { ccHuongChu: 'doc' }, (m) => letterBox(m, 1)[0], 9.6 - 4.8],
    ];
    const base = build();
    const baseline = cases.map(([, , measure]) => measure(base));
    base.free();
    cases.forEach(([name, changes, measure, delta], i) => {
      const made = build(changes);
      try {
        assert.deepEqual(made.warnings, [], name);
        const got = measure(made) - baseline[i];
        assert.ok(Math.abs(got - delta) < 0.01, `${name}: moved ${got}, not ${delta}`);
      } finally {
        made.free();
      }
    });
  });

  it('rounds the body edges and presses the grip as deep as asked', () => {
    const volume = (changes) => {
      const made = build(changes);
      const v = made.part('Than-clicker').volume();
      made.free();
      return v;
    };
    const removed = (changes) => volume({ ...changes, ccVach: 'tron' }) - volume(changes);
    // Four quarter rounds of a 48-sided circle, r = 2, along the 48 mm body (the sockets do not
    // reach the edges).
    const r = 2;
    const circleArea = 24 * Math.sin((2 * Math.PI) / 48) * r * r;
    const rounds = volume({ ccVach: 'tron', ccBoMep: 0 }) - volume({ ccVach: 'tron', ccBoMep: r });
    assert.ok(Math.abs(rounds - (4 * r * r - circleArea) * 48) < 0.01, `${rounds}`);
    for (const ccVach of ['doc', 'ngang', 'cheo', 'kimcuong']) {
      // Straight grooves take twice the plastic when pressed twice as deep.
      const shallow = removed({ ccVach, ccGonSau: 0.5 });
      const deep = removed({ ccVach, ccGonSau: 1 });
      assert.ok(shallow > 0 && Math.abs(deep - 2 * shallow) < 1e-3 * deep, `${ccVach}: ${shallow} then ${deep}`);
    }
    assert.ok(removed({ ccVach: 'song', ccGonSau: 1 }) > removed({ ccVach: 'song', ccGonSau: 0.5 }));
    // A finer pitch makes more upright grooves: count them along one side at mid height.
    const teeth = (ccGonBuoc) => {
      const made = build({ ccVach: 'doc', ccGonBuoc });
      const body = made.part('Than-clicker');
      const x = body.boundingBox().max[0];
      const slice = body.slice(9);
      const edge = slice.intersect(M.CrossSection.square([0.5, 200]).translate([x - 0.5, -150]));
      const n = edge.decompose().length;
      for (const o of [slice, edge]) o.delete();
      made.free();
      return n;
    };
    assert.ok(teeth(2) > teeth(4));
  });

  it('makes a socket for each switch, a plate hole over room for the clips', () => {
    const made = build({ ccChu: 'ABC', ccBoMep: 0, ccVach: 'tron' });
    try {
      const body = made.part('Than-clicker');
      const top = body.boundingBox().max[2];
      const holes = (z) => {
        const slice = body.slice(z);
        const n = slice.toPolygons().length - 1;
        const area = slice.area();
        slice.delete();
        return { n, area };
      };
      const full = 29 * 72;
      const plate = holes(top - 0.75);
      const cavity = holes(top - 4);
      assert.equal(plate.n, 3);
      assert.ok(Math.abs(full - plate.area - 3 * 14 * 14) < 0.1, `${plate.area}`);
      assert.equal(cavity.n, 3);
      assert.ok(full - cavity.area > 3 * 15 * 15);
    } finally {
      made.free();
    }
  });

  it('keeps the groove open when a flush picture reaches down into its layer', () => {
    const made = build({ artMode: 'phang', flatTop: 6, baseH: 10, ccCao: 8 });
    try {
      for (const { id, solid } of made.parts) assert.equal(solid.status(), 'NoError', id);
      const y = made.layout.y0 + 1;
      assert.equal(solidAt(made.part('De'), [0, y, 6]), false, 'the flush layer fills the groove');
      assert.equal(solidAt(made.part('De'), [0, y, 9]), true, 'the roof above the groove');
    } finally {
      made.free();
    }
  });

  it('still builds when options conflict, saying what it changed', () => {
    const cases = [
      ['a groove bottom no wider than its mouth', { ccDay: 6 }, /rộng đáy rãnh được nới lên 7.6 mm/, (m) => m.extent('Than-dau-ngam', 0), 7.6],
      ['a face too narrow for the groove', { ccPhang: 10 }, /Mặt áp thân được nới lên 11.4 mm/, null, null],
      ['a groove taller than the charm', { ccCao: 19 }, /Cao rãnh được thu về 16.8 mm/, (m) => m.box('De-ngam').max[2], 16.8],
      ['a charm too thin for a groove', { baseH: 1.6 }, /Charm được làm dày lên 2.2 mm/, (m) => m.box('Mau-1').min[2], 2.2],
      ['a tail taller than the body', { baseH: 24, ccCao: 19, ccCaoThan: 17 }, /Cao rãnh được thu về 17 mm, bằng chiều cao thân/, (m) => m.box('Than-dau-ngam').max[2], 17],
      ['the sample body', { ccKieuThan: 'mau' }, /thân được dựng theo thông số với 3 hốc/, (m) => m.layout.sockets, 3],
      ['more letters than sockets', { ccTheoChu: false, ccSoHoc: 1 }, /chỉ 1 chữ đầu/, (m) => m.layout.sockets, 1],
      ['a letter without its outline', { ccChu: 'AZ' }, /Không có nét chữ “Z”/, (m) => m.extent('Keycap-chu', 1), 9.6],
      // 11 mm at 10 set at 16 would be 17.6 mm on an 18 mm cap with 1.2 mm walls.
      ['a letter bigger than the cap', { ccChu: 'W', ccChuCo: 16 }, /Chữ “W” được thu nhỏ/, (m) => m.extent('Keycap-chu', 0), 15.6],
    ];
    for (const [name, changes, warning, measure, want] of cases) {
      const made = build(changes);
      try {
        assert.ok(made.warnings.some((w) => warning.test(w)), `${name}: ${made.warnings}`);
        for (const { id, solid } of made.parts) assert.equal(solid.status(), 'NoError', `${name}: ${id}`);
        if (measure) assert.ok(Math.abs(measure(made) - want) < 0.01, `${name}: ${measure(made)}`);
      } finally {
        made.free();
      }
    }
  });

  it('hangs the ring on the charm where and as high as asked, its hole through, off the foot', () => {
    // The charm is a 20 mm circle about the origin and 18 mm high; the ring is 8 mm across with a
    // 4 mm hole, reaching 1.4 mm into it at most ((8 - 4) / 2 - 0.6).
    const cases = [
      ['no ring', { ringOn: false }, null, null],
      ['on top, full height', {}, { maxY: 26.6, minY: null, maxX: null, top: 18 }, null],
      ['no overlap', { ringOverlap: 0 }, { maxY: 28, top: 18 }, null],
      ['to the right, lower', { ringAngle: 0, ringH: 4 }, { maxX: 26.6, top: 4 }, null],
      ['on the text instead', { ringTren: 'chu' }, null, null],
      ['towards the foot', { ringAngle: 270 }, { maxY: 26.6, top: 18 }, /Lỗ móc ở 270° vướng chân ngàm của charm nên được dời lên trên \(90°\)/],
      ['a hole too wide for its wall', { ringInnerD: 7.5 }, { maxY: 28, top: 18 }, /Ø lỗ móc được thu về 6.8 mm/],
    ];
    for (const [name, changes, want, warning] of cases) {
      const made = build(changes);
      try {
        const ring = made.part('Moc-treo');
        assert.equal(ring !== undefined, want !== null, name);
        if (warning) assert.ok(made.warnings.some((w) => warning.test(w)), `${name}: ${made.warnings}`);
        else assert.deepEqual(made.warnings, [], name);
        if (!want) continue;
        assert.equal(ring.status(), 'NoError', name);
        const b = ring.boundingBox();
        if (want.maxY) assert.ok(Math.abs(b.max[1] - want.maxY) < 0.05, `${name}: max y ${b.max[1]}`);
        if (want.maxX) assert.ok(Math.abs(b.max[0] - want.maxX) < 0.05, `${name}: max x ${b.max[0]}`);
        assert.ok(Math.abs(b.max[2] - want.top) < 1e-4, `${name}: top ${b.max[2]}`);
        // The hole is open through the ring and the charm alike.
        const c = changes.ringAngle === 0 ? [b.max[0] - 4, 0] : [0, b.max[1] - 4];
        for (const id of ['Moc-treo', 'De', 'De-ngam']) assert.equal(solidAt(made.part(id), [c[0], c[1], 1]), false, `${name}: ${id} in the hole`);
        assert.equal(solidAt(ring, [c[0] + 3.5, c[1], 1]) || solidAt(ring, [c[0], c[1] + 3.5, 1]), true, `${name}: ring wall`);
      } finally {
        made.free();
      }
    }
  });
});
