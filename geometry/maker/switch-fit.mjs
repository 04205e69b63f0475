// The clicky keycap's trial assembly: a reference MX switch put into the tray's pocket, moved as
// the trial asks, let down until it rests on something, and the cap seated on its stem. What the
// viewer gets: the switch's pieces as auxiliary parts and the fit figures that say how the cap, the
// switch and the tray meet.
//
// Millimetres, z up, the pocket's centre at x = y = 0. The switch is described from its seat (the
// underside of the shoulder, which the pocket's ledge is meant to carry), as the tray and the cap
// were designed for it: the cap's socket end sits `stemH` over the switch face.
import { Arena } from '../common/manifold-sync.mjs';
import { SHOULDER_H } from './clicky.mjs';
import { fmt } from './picture-top.mjs';

// The reference switch, the one the tray and the cap are drawn for: its top housing is the 15 mm
// shoulder (the switch face on top, which the cap's ribs and skirt keep clear of), the body below
// it is what passes the 14 mm plate hole, and the two metal pins and the centre post stand out of
// the body's bottom (a plate-mount switch: no plastic pegs). The cross stem rises `stemTop` over
// the face and sinks `travel` into the switch when pressed.
export const MX = {
  body: 14,
  bodyH: 5.1,
  shoulder: 15,
  stemTop: 10, // over the switch face
  crossL: 4,
  crossW: 1.17,
  postD: 3.9,
  postL: 3,
  pinD: 1,
  pinL: 3.3,
  pins: [[-3.81, 2.54], [2.54, 5.08]],
  travel: 4,
};

// Under this volume (mm³) two solids only touch.
const TOUCH = 1e-6;
// A trial height is tested a hair above itself: the corners come back as 32-bit floats.
const HAIR = 1e-5;
// Less than this is lost in a print's tolerance: the figures show it, no sentence is made of it.
const NOTICE = 0.1;
const SEGMENTS = 32;

// The pieces of the switch, each a vertical prism, in switch coordinates (z = 0 at the seat).
const PIECES = [
  { id: 'vai', name: 'Switch MX — vai', label: 'vai switch', role: 'vo', color: '#6b7280' },
  { id: 'than', name: 'Switch MX — thân', label: 'thân switch', role: 'vo', color: '#4b5563' },
  { id: 'tru', name: 'Switch MX — trụ giữa', label: 'trụ giữa', role: 'vo', color: '#4b5563' },
  { id: 'chan', name: 'Switch MX — chân kim loại', label: 'chân kim loại', role: 'chan', color: '#d4a017' },
  { id: 'truc', name: 'Switch MX — trục', label: 'trục switch', role: 'truc', color: '#dc2626' },
];

// What each piece of the tray is called where the switch rests on it.
const TRAY_NAMES = {
  'Khay-day': 'đáy khay',
  'Khay-o3': 'bậc hốc chân',
  'Khay-o2': 'bệ đỡ vai',
  'Khay-o1': 'miệng hốc',
  'Khay-vanh': 'vách bao',
  'Khay-chan': 'gờ chặn',
  'Khay-moc': 'móc treo',
};

const round = (v) => Math.round(v * 1000) / 1000 + 0;

function crossOf(M, t, length, width) {
  return t(M.CrossSection.union(t(M.CrossSection.square([length, width], true)), t(M.CrossSection.square([width, length], true))));
}

function switchPieces(M, t) {
  const slab = (shape, z0, z1) => t(t(shape.extrude(z1 - z0)).translate([0, 0, z0]));
  const disc = (d, at = [0, 0]) => t(t(M.CrossSection.circle(d / 2, SEGMENTS)).translate(at));
  const face = SHOULDER_H;
  const bottom = -MX.bodyH;
  return {
    vai: slab(t(M.CrossSection.square([MX.shoulder, MX.shoulder], true)), 0, face),
    than: slab(t(M.CrossSection.square([MX.body, MX.body], true)), bottom, 0),
    tru: slab(disc(MX.postD), bottom - MX.postL, bottom),
    chan: slab(t(M.CrossSection.union(MX.pins.map((at) => disc(MX.pinD, at)))), bottom - MX.pinL, bottom),
    truc: slab(crossOf(M, t, MX.crossL, MX.crossW), face, face + MX.stemTop),
  };
}

function overlaps(a, b) {
  const p = a.boundingBox();
  const q = b.boundingBox();
  return [0, 1, 2].every((k) => p.min[k] < q.max[k] && q.min[k] < p.max[k]);
}

// Whether any of the solids `moving`, raised by `dz`, takes up room that one of `fixed` holds.
// The solids are tried pair by pair: a union of the tray's pieces costs more than all the tries.
function collides(moving, fixed, dz) {
  return moving.some((solid) => {
    const moved = solid.translate([0, 0, dz]);
    try {
      return fixed.some((other) => {
        if (!overlaps(moved, other)) return false;
        const common = moved.intersect(other);
        try {
          return common.volume() > TOUCH;
        } finally {
          common.delete();
        }
      });
    } finally {
      moved.delete();
    }
  });
}

// The heights at which solids have corners: every face here is level or upright, so one solid
// can only come to rest on another where a level of the one meets a level of the other.
const known = new WeakMap();
function levels(solids) {
  const out = new Set();
  for (const solid of solids) {
    if (!known.has(solid)) {
      const { vertProperties: at, numProp } = solid.getMesh();
      const own = new Set();
      for (let i = 2; i < at.length; i += numProp) own.add(at[i]);
      known.set(solid, own);
    }
    for (const z of known.get(solid)) out.add(z);
  }
  return [...out];
}

// The lowest raise in [lo, hi] at which `moving` stays clear of `fixed`, among the raises that
// bring a level of the one onto a level of the other: lower only collides more, since every fixed
// solid here stands on the table and fills everything under its top.
function lowestClear(moving, fixed, lo, hi) {
  // Already inside at the top, it stays there (lower it could come out under the tray's floor).
  if (collides(moving, fixed, hi + HAIR)) return hi;
  if (!collides(moving, fixed, lo + HAIR)) return lo;
  const bottoms = levels(moving);
  const raises = new Set([lo, hi]);
  for (const a of levels(fixed)) for (const b of bottoms) if (a - b > lo && a - b < hi) raises.add(a - b);
  const sorted = [...raises].sort((a, b) => a - b);
  let first = 0;
  let last = sorted.length - 1;
  while (last - first > 1) {
    const mid = (first + last) >> 1;
    if (collides(moving, fixed, sorted[mid] + HAIR)) first = mid;
    else last = mid;
  }
  return sorted[last];
}

// How far `moving` goes down, at most `most`, before it meets `fixed`.
function dropUntil(moving, fixed, most) {
  return -lowestClear(moving, fixed, -most, 0);
}

/// The trial `trial` {x, y, z, xoay, lat} of the clicky `made` (buildClicky's answer with its
/// solids still alive). Answers the assembly result {assembled, flipped, fit, parts}: `parts` the
/// switch's pieces as page parts {name, color, role, solid} (the caller turns and frees the
/// solids), `fit` {nhanMax, delta, chan, lechVai, chanKimLoai, vuong?}.
export function fitSwitch(M, made, trial) {
  const arena = new Arena();
  const t = (x) => arena.t(x);
  try {
    const v = made.values;
    const seat = made.cap.switchTop - SHOULDER_H;
    const trayParts = made.parts.filter((p) => p.id.startsWith('Khay'));
    const capParts = made.parts.filter((p) => !p.id.startsWith('Khay'));
    const tray = trayParts.map((p) => p.solid);

    // Turned about its own upright axis, flipped over about x when asked, shifted across, its
    // lowest point on the table: the rest is a raise from there.
    const raw = switchPieces(M, t);
    const turned = {};
    for (const piece of PIECES) {
      let s = t(raw[piece.id].rotate([0, 0, trial.xoay]));
      if (trial.lat) s = t(s.rotate([180, 0, 0]));
      turned[piece.id] = s;
    }
    const box = t(M.Manifold.union(PIECES.map((p) => turned[p.id]))).boundingBox();
    const lift = -box.min[2];
    for (const piece of PIECES) turned[piece.id] = t(turned[piece.id].translate([trial.x, trial.y, lift]));

    // Only the tray around the switch can carry it.
    const reach = t(M.Manifold.cube([box.max[0] - box.min[0] + 2, box.max[1] - box.min[1] + 2, 1e3], false).translate([box.min[0] - 1 + trial.x, box.min[1] - 1 + trial.y, -1]));
    const near = tray.map((solid) => t(solid.intersect(reach))).filter((solid) => !solid.isEmpty());
    const top = Math.max(0, ...near.map((solid) => solid.boundingBox().max[2] + 1));
    const contact = {};
    for (const piece of PIECES) contact[piece.id] = lowestClear([turned[piece.id]], near, 0, top);
    const rest = Math.max(...PIECES.map((p) => contact[p.id]));
    const shown = rest + trial.z;
    const placed = {};
    for (const piece of PIECES) placed[piece.id] = t(turned[piece.id].translate([0, 0, shown]));

    // What carries the switch: the pieces that touch at rest, each on the tray piece it meets.
    const resting = PIECES.filter((p) => contact[p.id] > rest - 1e-4);
    const chan = resting
      .map((p) => {
        const under = contact[p.id] <= HAIR ? 'mặt bàn' : trayParts.filter((q) => collides([turned[p.id]], [q.solid], rest - 2e-3)).map((q) => TRAY_NAMES[q.id] ?? q.id)[0] ?? 'khay';
        return `${p.label} trên ${under}`;
      })
      .join(' và ');

    const seatZ = lift + shown;
    const lechVai = placed.vai.boundingBox().max[2] - made.cap.bossTop;
    const chanKimLoai = shown - contact.chan;
    const notes = [];
    const sunk = Math.max(...PIECES.map((p) => contact[p.id] - shown));
    if (sunk >= NOTICE) notes.push(`Switch lấn vào khay ${fmt(sunk)} mm.`);
    else if (trial.z >= NOTICE) notes.push(`Switch được nhấc cao hơn chỗ tựa ${fmt(trial.z)} mm.`);
    if (!trial.lat) {
      const high = lift + rest - seat;
      if (high >= NOTICE) notes.push(`Vai switch chưa chạm bệ đỡ: ${chan} giữ switch cao hơn ${fmt(high)} mm.`);
      else if (high <= -NOTICE) notes.push(`Vai switch lọt qua hốc thân; switch tụt sâu ${fmt(-high)} mm.`);
    }

    // The cap rides on the stem when the stem goes into its cross socket: upright, and no piece of
    // the cross outside the socket's.
    const socket = crossOf(M, t, v.crossL + v.clr, v.crossW + v.clr);
    const stemAt = (turn, dx, dy) => t(t(crossOf(M, t, MX.crossL, MX.crossW).rotate(turn)).translate([dx, dy]));
    const enters = (stem) => t(stem.subtract(socket)).area() < 1e-6;
    const fitsStraight = enters(stemAt(0, 0, 0));
    const assembled = !trial.lat && enters(stemAt(trial.xoay, trial.x, trial.y));
    if (trial.lat) notes.push('Switch đang lật: trục quay xuống nên cap không cắm vào được.');
    else if (!fitsStraight) notes.push(`Hốc chữ thập của cap hẹp hơn trục switch mẫu (${fmt(MX.crossL)} × ${fmt(MX.crossW)} mm) nên cap không cắm vào được.`);
    else if (!assembled) notes.push('Trục switch lệch khỏi hốc chữ thập của cap nên cap không cắm vào được.');

    // Seated, the cap's socket end meets the stem's top; it then goes down with the key until the
    // switch bottoms out or the cap meets the tray or the switch's housing.
    const delta = assembled ? seatZ - seat + (MX.stemTop - v.stemH) : 0;
    let nhanMax = MX.travel;
    if (assembled && capParts.length > 0) {
      const cap = capParts.map((p) => t(p.solid.translate([0, 0, delta])));
      const housing = PIECES.filter((p) => p.role !== 'truc').map((p) => placed[p.id]);
      const toTray = dropUntil(cap, tray, MX.travel);
      const toSwitch = dropUntil(cap, housing, MX.travel);
      nhanMax = Math.min(toTray, toSwitch);
      if (nhanMax < 1e-3) notes.push(`Cap chạm ${toTray <= toSwitch ? 'khay' : 'vỏ switch'} ngay khi lắp.`);
      else if (nhanMax <= MX.travel - NOTICE) {
        notes.push(`Cap chạm ${toTray <= toSwitch ? 'khay' : 'vỏ switch'} sau ${fmt(nhanMax)} mm, trước khi switch hết hành trình ${fmt(MX.travel)} mm.`);
      }
    }

    const fit = { nhanMax: round(nhanMax), delta: round(delta), chan, lechVai: round(lechVai), chanKimLoai: round(chanKimLoai) };
    if (notes.length > 0) fit.vuong = notes.join(' ');
    const parts = PIECES.map((p) => ({ name: p.name, color: p.color, role: p.role, solid: placed[p.id] }));
    arena.free(parts.map((p) => p.solid));
    return { assembled, flipped: trial.lat, fit, parts };
  } catch (e) {
    arena.free();
    throw e;
  }
}
