// A picture fixture for the Maker studio and its benchmark, made here instead of kept as a file.
import { deflateSync } from "node:zlib";

// A PNG of three flat colour areas on a transparent ground: a red disc, a blue square, a green bar.
export function picturePng(size, shift = 0) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, "latin1"), data]);
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), 8 + data.length);
    return out;
  };
  const rows = [];
  for (let y = 0; y < size; y++) {
    const row = Buffer.alloc(1 + size * 4);
    for (let x = 0; x < size; x++) {
      const u = (x / size + shift) % 1;
      const v = y / size;
      let rgba = [0, 0, 0, 0];
      if (v > 0.1 && v < 0.9 && u > 0.1 && u < 0.9) rgba = [250, 250, 250, 255];
      if ((u - 0.35) ** 2 + (v - 0.35) ** 2 < 0.04) rgba = [220, 30, 40, 255];
      if (u > 0.55 && u < 0.85 && v > 0.2 && v < 0.5) rgba = [30, 60, 200, 255];
      if (u > 0.2 && u < 0.8 && v > 0.65 && v < 0.8) rgba = [40, 170, 60, 255];
      row.set(rgba, 1 + x * 4);
    }
    rows.push(row);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header.set([8, 6, 0, 0, 0], 8);
  const signature = Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]);
  return Buffer.concat([signature, chunk("IHDR", header), chunk("IDAT", deflateSync(Buffer.concat(rows))), chunk("IEND", Buffer.alloc(0))]);
}
