// Draws the application logo (the same shapes as web/brand/varnok-logo.svg) as 512 x 512 RGBA,
// for the PNG copy of the logo and the window icon compiled into the program.
import { deflateSync } from "node:zlib";

const SIZE = 512;
const SCALE = SIZE / 64;
const BG = [0x17, 0x1c, 0x22];
const FG = [0xf2, 0xa3, 0x3a];
const V = [[14, 16], [23, 16], [32, 40], [41, 16], [50, 16], [37, 50], [27, 50]];

function inRoundedRect(x, y) {
  const r = 14;
  const cx = Math.min(Math.max(x, r), 64 - r);
  const cy = Math.min(Math.max(y, r), 64 - r);
  return (x - cx) ** 2 + (y - cy) ** 2 <= r * r;
}

function inPolygon(x, y) {
  let inside = false;
  for (let i = 0, j = V.length - 1; i < V.length; j = i++) {
    const [xi, yi] = V[i];
    const [xj, yj] = V[j];
    if (yi > y !== yj > y && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

export function renderLogoRgba() {
  const out = Buffer.alloc(SIZE * SIZE * 4);
  const n = 4; // 4 x 4 samples a pixel
  for (let py = 0; py < SIZE; py++) {
    for (let px = 0; px < SIZE; px++) {
      let cover = 0;
      let fg = 0;
      for (let sy = 0; sy < n; sy++) {
        for (let sx = 0; sx < n; sx++) {
          const x = (px + (sx + 0.5) / n) / SCALE;
          const y = (py + (sy + 0.5) / n) / SCALE;
          if (!inRoundedRect(x, y)) continue;
          cover++;
          if (inPolygon(x, y)) fg++;
        }
      }
      const o = (py * SIZE + px) * 4;
      if (cover === 0) continue;
      for (let c = 0; c < 3; c++) out[o + c] = Math.round((BG[c] * (cover - fg) + FG[c] * fg) / cover);
      out[o + 3] = Math.round((255 * cover) / (n * n));
    }
  }
  return out;
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}

export function encodePng(rgba, width = SIZE, height = SIZE) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bits a channel
  header[9] = 6; // RGBA
  const rows = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; y++) rgba.copy(rows, y * (width * 4 + 1) + 1, y * width * 4, (y + 1) * width * 4);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(rows, { level: 9 })),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}
