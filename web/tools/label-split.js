// Splits a sheet of labels drawn on one picture into one box per label: the label pixels (opaque
// enough, and unlike the background colour when asked) form 8-connected blobs; big blobs anchor
// a label and small ones (dots, accents, loose letters) join the nearest label within reach.

export const LABEL_DEFAULTS = { alpha: 24, padding: 12, join: 60, minPixels: 20, anchorPixels: 100, backgroundTolerance: 0 };
const MAX_PIXELS = 16_000_000;
const MAX_BLOBS = 5000;

function checkInput(image, options) {
  const { width, height, data } = image ?? {};
  const good =
    Number.isInteger(width) && Number.isInteger(height) && width >= 1 && height >= 1 && width * height <= MAX_PIXELS &&
    data?.length === width * height * 4;
  if (!good) throw new Error("Ảnh không hợp lệ hoặc vượt quá 16 triệu pixel");
  for (const [key, value] of Object.entries(options)) {
    if (typeof value !== "number" || !Number.isFinite(value) || value < 0) throw new Error("Thông số không hợp lệ: " + key);
  }
  if (options.alpha < 1 || options.alpha > 255 || options.padding > 500 || options.join > 500) throw new Error("Thông số ảnh ngoài giới hạn");
}

function labelMask({ width, height, data }, { alpha, backgroundTolerance }) {
  const mask = new Uint8Array(width * height);
  const [r0, g0, b0] = data;
  const t2 = backgroundTolerance * backgroundTolerance;
  for (let i = 0, p = 0; i < mask.length; i += 1, p += 4) {
    if (data[p + 3] < alpha) continue;
    if (backgroundTolerance > 0) {
      const dr = data[p] - r0;
      const dg = data[p + 1] - g0;
      const db = data[p + 2] - b0;
      if (dr * dr + dg * dg + db * db <= t2) continue;
    }
    mask[i] = 1;
  }
  return mask;
}

// Blobs in scan order (row by row, left to right), as {x0, y0, x1, y1, count}.
function blobs(mask, width, height, minPixels) {
  const found = [];
  const stack = new Int32Array(mask.length);
  for (let start = 0; start < mask.length; start += 1) {
    if (mask[start] !== 1) continue;
    mask[start] = 2;
    let top = 0;
    stack[top++] = start;
    const blob = { x0: width, y0: height, x1: -1, y1: -1, count: 0 };
    while (top > 0) {
      const i = stack[--top];
      const x = i % width;
      const y = (i - x) / width;
      blob.count += 1;
      if (x < blob.x0) blob.x0 = x;
      if (x > blob.x1) blob.x1 = x;
      if (y < blob.y0) blob.y0 = y;
      if (y > blob.y1) blob.y1 = y;
      for (let ny = Math.max(0, y - 1); ny <= Math.min(height - 1, y + 1); ny += 1) {
        for (let nx = Math.max(0, x - 1); nx <= Math.min(width - 1, x + 1); nx += 1) {
          const n = ny * width + nx;
          if (mask[n] === 1) {
            mask[n] = 2;
            stack[top++] = n;
          }
        }
      }
    }
    if (blob.count >= minPixels) {
      found.push(blob);
      if (found.length > MAX_BLOBS) throw new Error("Ảnh quá nhiều mảnh. Hãy tăng bộ lọc mảnh vụn.");
    }
  }
  return found;
}

const gap = (a, b) => Math.hypot(Math.max(0, a.x0 - b.x1 - 1, b.x0 - a.x1 - 1), Math.max(0, a.y0 - b.y1 - 1, b.y0 - a.y1 - 1));

export function splitLabels(image, options = LABEL_DEFAULTS) {
  const o = { ...LABEL_DEFAULTS, ...options };
  checkInput(image, o);
  const { width, height } = image;
  const all = blobs(labelMask(image, o), width, height, o.minPixels);
  const anchored = all.some((p) => p.count >= o.anchorPixels);
  const isAnchor = (p) => !anchored || p.count >= o.anchorPixels;
  const boxes = all.filter(isAnchor).map((p) => ({ ...p }));
  for (const blob of all) {
    if (isAnchor(blob)) continue;
    let best = -1;
    let bestGap = Infinity;
    boxes.forEach((box, i) => {
      const d = gap(blob, box);
      if (d < bestGap) {
        bestGap = d;
        best = i;
      }
    });
    if (best >= 0 && bestGap <= o.join) {
      const box = boxes[best];
      box.x0 = Math.min(box.x0, blob.x0);
      box.y0 = Math.min(box.y0, blob.y0);
      box.x1 = Math.max(box.x1, blob.x1);
      box.y1 = Math.max(box.y1, blob.y1);
      box.count += blob.count;
    } else {
      boxes.push({ ...blob });
    }
  }
  const pad = o.padding;
  return boxes
    .map((b) => {
      const x = Math.max(0, b.x0 - pad);
      const y = Math.max(0, b.y0 - pad);
      return { x, y, width: Math.min(width, b.x1 + 1 + pad) - x, height: Math.min(height, b.y1 + 1 + pad) - y, pixels: b.count };
    })
    .sort((a, b) => a.y - b.y || a.x - b.x);
}
