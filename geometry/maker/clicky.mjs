// The clicky keycap: a cap with the picture on top, a skirt and ribs below its face, the cross
// post that a key switch's stem plugs into, and, when asked, the tray the switch sits in. Heights
// follow the switch: the tray's stepped pocket seats it, its stem carries the cap, and the cap's
// skirt, ribs and the tray's wall and stop ridge are placed around the press travel.
//
// Millimetres, z up, the picture's centre at x = y = 0. Every solid is returned as its own part,
// named by its part id; the caller gives the colours (the skirt and the post share the body's
// when `linkBody`, else each has its own) and frees the solids. Nothing here reads the request: `values` are resolved control values.
import { colourShapes, fmt, pictureLayers, starter } from './picture-top.mjs';

// The sample switch: the shoulder above the pocket mouth.
export const SHOULDER_H = 1.5;
// What the ribs keep between themselves and the switch at the end of the travel.
const RIB_CLEARANCE = 0.3;
// The least ring of tray left around a pocket or hole.
const MIN_WALL = 0.8;
// What a flush picture leaves of the cap's face plate.
const MIN_PLATE = 0.2;
const SEGMENTS = 64;

/// `picture`: {outline: polygons of the cap's shape, regions: [{color, polygons}] of its colours},
/// both in millimetres. Answers {parts: [{id, role, color, solid}], warnings, cap: {...heights}}.
export function buildClicky(M, values, picture) {
  const { arena, t, warnings, v, parts, add, slab, outlineOf } = starter(M, values);
  try {
    let outline = outlineOf(picture.outline, 'Keycap clicky cần hình dáng mặt cap.');
    const square = (side) => t(M.CrossSection.square([side, side], true));
    const disc = (d) => t(M.CrossSection.circle(d / 2, SEGMENTS));

    // Tray heights, from its bottom: floor, pin pocket, switch pocket, mouth. The stepped pocket
    // ("bac") lets the switch drop in; the clip pocket ("mx") is sized to the switch body and has
    // grooves its clips snap into.
    const housing = v.housing === true;
    const mx = housing && v.hKieu === 'mx';
    const body = mx ? v.mxBody : v.plateHole;
    const bodyDepth = mx ? v.mxDepth : v.hSocketD;
    let pin = mx ? v.mxPinW : v.pinW;
    const pinDepth = mx && v.mxPinW <= 0 ? 0 : mx ? v.mxPinD : v.pinD;
    if (housing && v.hMouth <= body) {
      v.hMouth = body + 0.4;
      warnings.push(`Miệng hốc được nới lên ${fmt(v.hMouth)} mm cho rộng hơn hốc thân switch, để vai switch có chỗ tựa.`);
    }
    const boss = v.hMouth + 2 * v.hBossW;
    if (housing && pinDepth > 0 && pin > boss - 2 * MIN_WALL) {
      pin = boss - 2 * MIN_WALL;
      warnings.push(`Hốc chân switch được thu lại ${fmt(pin)} mm cho còn vách quanh hốc.`);
    }
    const clip = mx && v.mxClipOn !== false;
    let clipD = v.mxClipD;
    if (clip && body + 2 * clipD > boss - 2 * MIN_WALL) {
      clipD = (boss - 2 * MIN_WALL - body) / 2;
      warnings.push(`Rãnh clip được thu về ${fmt(clipD)} mm cho còn vách quanh hốc.`);
    }
    const floorTop = v.hFloor;
    const pinTop = floorTop + pinDepth;
    const pocketTop = pinTop + bodyDepth;
    const bossTop = pocketTop + v.hRecess;
    const switchTop = housing ? bossTop - v.hRecess + SHOULDER_H : 0;

    // The cap must clear the boss, the gap and its own wall around it.
    let scale = 1;
    if (housing) {
      const fits = (shape) => t(square(boss).subtract(t(shape.offset(-(v.wallT + v.gap), 'Round')))).isEmpty();
      if (!fits(outline)) {
        if (v.autoSize === false) {
          warnings.push('Mặt cap nhỏ hơn khay lắp switch; hãy tăng kích thước.');
        } else {
          // The least enlargement that makes a face cover the boss, or none within 64 times.
          const fitScale = (shape) => {
            let lo = 1;
            let hi = 2;
            while (!fits(t(shape.scale(hi))) && hi < 64) hi *= 2;
            if (!fits(t(shape.scale(hi)))) return Infinity;
            for (let i = 0; i < 24; i += 1) {
              const mid = (lo + hi) / 2;
              if (fits(t(shape.scale(mid)))) hi = mid; else lo = mid;
            }
            return hi;
          };
          let need = fitScale(outline);
          // A face of separate shapes, or one with a deep bay over the switch, leaves gaps that no
          // enlargement closes (three blobs on a white picture needed 64 times and still missed):
          // their hull makes one closed face.
          if (need > 2) {
            const hull = t(outline.hull());
            const hullNeed = fits(hull) ? 1 : fitScale(hull);
            if (hullNeed < need) {
              outline = hull;
              need = hullNeed;
              warnings.push('Mặt cap được lấp kín quanh hình cho liền một mặt trên khay lắp switch.');
            }
          }
          if (Number.isFinite(need) && need > 1) {
            outline = t(outline.scale(need));
            scale = need;
            warnings.push(`Mặt cap được phóng to ${fmt(need * 100)}% cho vừa khay lắp switch.`);
          } else if (!Number.isFinite(need)) {
            warnings.push('Mặt cap nhỏ hơn khay lắp switch; hãy tăng kích thước.');
          }
        }
      }
    }

    // The cap, in its place on the switch: the stem's top reaches the end of the socket.
    if (v.socketD > v.postH) {
      v.socketD = v.postH;
      warnings.push(`Hốc chữ thập được thu về ${fmt(v.postH)} mm, bằng chiều cao trụ.`);
    }
    const collarH = Math.min(v.collarH, v.postH);
    const under = switchTop + v.stemH - v.socketD + v.postH;
    const face = under + v.plateT;
    const skirtBottom = under - v.skirtH;
    const inner = t(outline.offset(-v.wallT, 'Round'));

    // The top: the plate with the picture on it as the art mode lays it; a sunk picture's layer
    // over the face is the plate's own.
    const regions = colourShapes(M, t, outline, picture.regions, scale);
    const top = pictureLayers(M, t, outline, regions, under, face, v, warnings, { heights: picture.heights, floor: MIN_PLATE, what: 'mặt cap' });
    const sunk = top.parts.find((p) => p.id === 'Mat-tren');
    add('Mat-tren', 'base', sunk ? t(M.Manifold.union(top.body(under, face), sunk.solid)) : top.body(under, face));
    for (const p of top.parts) if (p !== sunk) add(p.id, p.role, p.solid, p.color);

    if (v.skirtH > 0) add('Vay', 'base', slab(t(outline.subtract(inner)), skirtBottom, under));

    // The post: a neck by the cap's face, the body below, the cross socket up from its end.
    const armL = v.crossL + v.clr;
    const armW = v.crossW + v.clr;
    const cross = t(M.CrossSection.union(t(M.CrossSection.square([armL, armW], true)), t(M.CrossSection.square([armW, armL], true))));
    if (v.postD1 - armL < 2 * 0.4) warnings.push('Thân trụ mỏng quanh hốc chữ thập; nên tăng Ø thân trụ.');
    const postBottom = under - v.postH;
    const socket = slab(cross, postBottom - 1, postBottom + v.socketD);
    const neckBottom = under - collarH;
    if (neckBottom > postBottom) add('Tru-cam-1', 'base', t(slab(disc(v.postD1), postBottom, neckBottom).subtract(socket)));
    if (collarH > 0) add('Tru-cam-2', 'base', t(slab(disc(v.postD2), neckBottom, under).subtract(socket)));

    // Ribs from the post to the skirt, as deep as the travel lets them go.
    if (v.rib > 0) {
      let depth = v.skirtH > 0 ? v.skirtH : v.postH;
      if (housing) depth = Math.min(depth, under - v.travel - Math.max(switchTop, bossTop) - RIB_CLEARANCE);
      if (depth > 0.2) {
        const reach = 4 * Math.max(...['min', 'max'].flatMap((k) => outline.bounds()[k].map(Math.abs)));
        const bars = t(M.CrossSection.union(t(M.CrossSection.square([reach, v.rib], true)), t(M.CrossSection.square([v.rib, reach], true))));
        add('Gan', 'base', slab(t(t(bars.intersect(inner)).subtract(disc(Math.max(v.postD1, v.postD2)))), under - depth, under));
      } else {
        warnings.push('Không còn chỗ cho gân gia cố trong hành trình nhấn; gân đã bỏ.');
      }
    }

    // Where the cap's face ends up: a text on the picture stands there.
    let shift = [0, 0, 0];
    if (housing) {
      // The tray: a floor, the boss with the switch pocket, the wall around the cap that
      // stops its face, the ridge the skirt lands on at the end of the travel, and the hanging tab.
      const outer = t(outline.offset(v.gap + v.hWall, 'Round'));
      const hollow = t(outline.offset(v.gap, 'Round'));
      let floor = slab(outer, 0, floorTop);
      if (mx) {
        // The guide ring around the centre post's hole, and the holes for the post and the two
        // pegs under the switch, as deep as asked (through the floor when it is thinner).
        const ringTop = floorTop + (v.mxCollarD > v.mxPostD ? v.mxCollarH : 0);
        if (ringTop > floorTop) floor = t(M.Manifold.union(floor, slab(t(disc(v.mxCollarD).subtract(disc(v.mxPostD))), floorTop, ringTop)));
        const holeBottom = v.mxLoSau >= floorTop ? -1 : floorTop - v.mxLoSau;
        const holes = [];
        if (v.mxPostD > 0) holes.push(disc(v.mxPostD));
        if (v.mxPegD > 0) holes.push(t(disc(v.mxPegD).translate([v.mxPegX, 0])), t(disc(v.mxPegD).translate([-v.mxPegX, 0])));
        if (holes.length > 0 && v.mxLoSau > 0) floor = t(floor.subtract(slab(t(M.CrossSection.union(holes)), holeBottom, ringTop + 1)));
      }
      add('Khay-day', 'base', floor);
      if (pinDepth > 0) add('Khay-o3', 'base', slab(t(square(boss).subtract(square(pin))), floorTop, pinTop));
      let pocket = slab(t(square(boss).subtract(square(body))), pinTop, pocketTop);
      if (clip) {
        const top = Math.min(pocketTop - v.mxClipZ, pocketTop);
        const bottom = Math.max(top - v.mxClipH, pinTop);
        if (top > bottom) {
          const groove = t(M.CrossSection.square([v.mxClipW, body + 2 * clipD], true));
          pocket = t(pocket.subtract(slab(groove, bottom, top)));
        }
      }
      add('Khay-o2', 'base', pocket);
      add('Khay-o1', 'base', slab(t(square(boss).subtract(square(v.hMouth))), pocketTop, bossTop));
      let rimTop = face + v.rimOver;
      if (rimTop < floorTop + MIN_WALL) {
        rimTop = floorTop + MIN_WALL;
        warnings.push(`Vách bao được nâng lên ${fmt(rimTop)} mm cho khay còn vách.`);
      }
      add('Khay-vanh', 'base', slab(t(outer.subtract(hollow)), floorTop, rimTop));
      const stopTop = skirtBottom - v.travel;
      if (v.hStopOn !== false && v.skirtH > 0) {
        if (stopTop > floorTop + 0.2) add('Khay-chan', 'base', slab(t(hollow.subtract(t(hollow.offset(-v.hStopW, 'Round')))), floorTop, stopTop));
        else warnings.push('Váy cap chạm đáy khay trước khi hết hành trình; gờ chặn đã bỏ.');
      }
      if (v.hRingOn !== false) {
        const angle = v.hRingAngle ?? 90;
        // How far the tray reaches in the tab's direction: turn that direction onto +x and cut a
        // thin strip along it.
        const turned = t(outer.rotate(-angle));
        const strip = t(turned.intersect(t(t(M.CrossSection.square([1e4, 0.02], false)).translate([0, -0.01]))));
        const reach = strip.isEmpty() ? 0 : strip.bounds().max[0];
        const r = v.hRingOuterD / 2;
        const at = reach + r - v.hRingOverlap;
        const rad = (angle * Math.PI) / 180;
        const tab = t(t(disc(v.hRingOuterD).subtract(disc(Math.min(v.hRingInnerD, v.hRingOuterD - 2 * MIN_WALL)))).translate([at * Math.cos(rad), at * Math.sin(rad)]));
        add('Khay-moc', 'base', slab(t(tab.subtract(outer)), 0, Math.min(v.hRingH, rimTop)));
      }
      if (v.assemble !== true) {
        // Printed apart: the cap stands on its skirt beside the tray.
        const dx = outer.bounds().max[0] - outline.bounds().min[0] + 5;
        const dz = -Math.min(skirtBottom, postBottom);
        shift = [dx, 0, dz];
        for (const part of parts) if (!part.id.startsWith('Khay')) part.solid = t(part.solid.translate([dx, 0, dz]));
      }
    }
    arena.free(parts.map((p) => p.solid));
    return { parts, warnings, values: v, cap: { under, face, skirtBottom, postBottom, switchTop, bossTop }, seat: { face, shift } };
  } catch (e) {
    arena.free();
    throw e;
  }
}
