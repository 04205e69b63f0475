// Bed layout: copies of one block on a grid, groups packed on shelves across plates, the
// automatic layout of the viewer and its printer-aware variant. Lengths in mm, x to the right and
// y away from the viewer; every laid-out part is moved into bed coordinates with its lowest z at 0.
import { MAX_TRIANGLES, partsBounds } from "./bounds.js";
import { parsePoints, printerPresets } from "./presets.js";

export const PLATE_SPACING = 20;
export const AUTO_GAP = 3;

const TOO_MANY = "Bộ sao chép vượt một triệu tam giác. Giảm số lượng.";
const inRange = (v, lo, hi) => typeof v === "number" && Number.isFinite(v) && v >= lo && v <= hi;
const triangleCount = (parts) => parts.reduce((n, p) => n + p.triangles.length / 9, 0);

function moveParts(parts, dx, dy, dz = 0) {
  return parts.map((part) => {
    const src = part.triangles;
    const t = new Float32Array(src.length);
    for (let i = 0; i < src.length; i += 3) {
      t[i] = src[i] + dx;
      t[i + 1] = src[i + 1] + dy;
      t[i + 2] = src[i + 2] + dz;
    }
    return { ...part, triangles: t };
  });
}

function readOptions(options) {
  const bed = options.bed;
  const depth = options.bedDepth ?? bed;
  const { gap, margin, copies } = options;
  const ok =
    inRange(bed, 80, 500) && inRange(depth, 80, 500) && inRange(gap, 0, 30) && inRange(margin, 0, 30) &&
    Number.isInteger(copies) && copies >= 1 && copies <= 100;
  if (!ok) throw new Error("Thông số bàn in ngoài giới hạn.");
  return { bed, depth, gap, margin, copies, rotate: !!options.rotate };
}

export function gridCopies(parts, options) {
  const { bed, depth, gap, margin, copies, rotate } = readOptions(options);
  const b = partsBounds(parts);
  if (!(b.width > 0) || !(b.height > 0)) throw new Error("Mô hình cần có chiều rộng và dài.");
  const [w, h] = rotate ? [b.height, b.width] : [b.width, b.height];
  const usableW = bed - 2 * margin;
  const usableD = depth - 2 * margin;
  if (w > usableW || h > usableD) throw new Error("Mẫu vượt vùng in. Tăng bàn in hoặc giảm kích thước mẫu.");
  const columns = Math.floor((usableW + gap) / (w + gap));
  const perPlate = columns * Math.floor((usableD + gap) / (h + gap));
  if (b.triangles * copies > MAX_TRIANGLES) throw new Error(TOO_MANY);

  const [lx, ly, lz] = b.lo;
  const placements = [];
  const objects = [];
  for (let t = 0; t < copies; t++) {
    const plate = Math.floor(t / perPlate);
    const slot = t % perPlate;
    const x = margin + (slot % columns) * (w + gap);
    const y = margin + Math.floor(slot / columns) * (h + gap);
    const placed = parts.map((part) => {
      const src = part.triangles;
      const out = new Float32Array(src.length);
      for (let i = 0; i < src.length; i += 3) {
        const rx = src[i] - lx;
        const ry = src[i + 1] - ly;
        out[i] = rotate ? x + b.height - ry : x + rx;
        out[i + 1] = rotate ? y + rx : y + ry;
        out[i + 2] = src[i + 2] - lz;
      }
      return { ...part, triangles: out };
    });
    placements.push({ plate, x, y, width: w, height: h, rotated: rotate });
    objects.push({ name: `Mẫu ${t + 1}`, plate, parts: placed });
  }
  return { placements, objects, plates: Math.ceil(copies / perPlate) };
}

export function shelfLayout(groups, options) {
  if (!Array.isArray(groups) || groups.length === 0) throw new Error("Chưa có cụm để xếp bàn.");
  const { copies } = options;
  if (!Number.isInteger(copies) || copies < 1 || copies > 100) throw new Error("Số bản sao cần từ 1 đến 100.");
  const alone = groups.map((g) => {
    const one = gridCopies(g.parts, { ...options, copies: 1 });
    return { name: g.name, parts: one.objects[0].parts, placement: one.placements[0] };
  });
  const total = groups.reduce((n, g) => n + triangleCount(g.parts), 0);
  if (total * copies > MAX_TRIANGLES) throw new Error(TOO_MANY);

  const { bed, gap, margin } = options;
  const depth = options.bedDepth ?? bed;
  let x = margin, y = margin, row = 0, plate = 0;
  const placements = [];
  const objects = [];
  for (let copy = 0; copy < copies; copy++) {
    for (const g of alone) {
      const { width: w, height: h, rotated } = g.placement;
      if (x + w > bed - margin) {
        x = margin;
        y += row + gap;
        row = 0;
      }
      if (y + h > depth - margin) {
        plate += 1;
        x = margin;
        y = margin;
        row = 0;
      }
      placements.push({ plate, x, y, width: w, height: h, rotated });
      objects.push({
        name: copies > 1 ? `${g.name} · ${copy + 1}` : g.name,
        plate,
        parts: moveParts(g.parts, x - margin, y - margin),
      });
      x += w + gap;
      row = Math.max(row, h);
    }
  }
  return { placements, objects, plates: plate + 1 };
}

export function automaticLayout(groups, bed, depth = bed) {
  if (!inRange(bed, 80, 500) || !inRange(depth, 80, 500) || !Array.isArray(groups) || groups.length === 0) {
    throw new Error("Thông số bàn in không hợp lệ.");
  }
  let largest = 0;
  for (const g of groups) {
    const b = partsBounds(g.parts);
    largest = Math.max(largest, b.width, b.height);
  }
  if (largest > Math.max(bed, depth)) {
    throw new Error("Một khối liền vượt kích thước bàn in. Cần xoay, giảm kích thước hoặc cắt nhỏ.");
  }
  const margin = Math.max(0, Math.min(5, (Math.min(bed, depth) - largest) / 2));
  const layout = shelfLayout(groups, { bed, bedDepth: depth, gap: AUTO_GAP, margin, copies: 1, rotate: false });
  return { ...layout, margin, gap: AUTO_GAP };
}

// A front-left keep-out zone (a purge chute, a cutter) moves the whole automatic layout right.
export function excludedShift(model) {
  const preset = printerPresets.find((p) => p.model === model);
  const points = parsePoints(preset?.machine.bed_exclude_area ?? []);
  if (points.length !== 4 || points.some((p) => !p)) return 0;
  const xs = points.map((p) => p[0]);
  const ys = points.map((p) => p[1]);
  return Math.min(...xs) === 0 && Math.min(...ys) === 0 ? Math.max(...xs) + 3 : 0;
}

export function printerLayout(groups, model, bed, depth = bed) {
  const shift = excludedShift(model);
  const layout = automaticLayout(groups, bed - shift, depth);
  if (!shift) return layout;
  return {
    ...layout,
    placements: layout.placements.map((p) => ({ ...p, x: p.x + shift })),
    objects: layout.objects.map((o) => ({ ...o, parts: moveParts(o.parts, shift, 0) })),
  };
}

export function shownParts(objects, bed, plate) {
  if (plate === -1) {
    return objects.flatMap((o) => (o.plate ? moveParts(o.parts, o.plate * (bed + PLATE_SPACING), 0) : o.parts));
  }
  return objects.filter((o) => o.plate === plate).flatMap((o) => o.parts);
}
