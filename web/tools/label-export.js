// Turns the split boxes into PNG files and their ZIP.
import { fitNameParts } from "../export/export-name.js";
import { zipLevel6 } from "../export/zip-util.js";
import { encodePng } from "./png.js";

export const MAX_LABELS = 500;
export const MAX_EXPORT_PIXELS = 32_000_000;

// The file prefix keeps letters, digits, "_" and "-"; anything else would be a path or a
// character some file systems refuse. It is kept short enough that its longest name, the ZIP's,
// stays within the save command's limit (a long Vietnamese picture name would not).
const LONGEST_TAIL = "-nhan.zip";
export const labelPrefix = (text) => {
  const prefix = String(text ?? "").replace(/[^\p{L}\p{N}_-]/gu, "-");
  return prefix ? fitNameParts(prefix, LONGEST_TAIL).slice(0, -LONGEST_TAIL.length) : "nhan";
};

// A picked picture names its labels: its file name without the extension.
export const prefixOfFile = (fileName) => labelPrefix(String(fileName).replace(/\.[^.]*$/, ""));

export const labelName = (prefix, index) => `${prefix}-${String(index + 1).padStart(3, "0")}.png`;

// Each pixel becomes a scale × scale block: labels keep their hard edges and alpha at 2× and 4×.
export function cropScaled(image, box, scale) {
  const w = box.width * scale;
  const h = box.height * scale;
  const out = new Uint8Array(w * h * 4);
  const src = image.data;
  for (let y = 0; y < h; y += 1) {
    const sy = box.y + Math.floor(y / scale);
    for (let x = 0; x < w; x += 1) {
      const s = (sy * image.width + box.x + Math.floor(x / scale)) * 4;
      const d = (y * w + x) * 4;
      out[d] = src[s];
      out[d + 1] = src[s + 1];
      out[d + 2] = src[s + 2];
      out[d + 3] = src[s + 3];
    }
  }
  return { width: w, height: h, data: out };
}

export function labelFiles(image, boxes, scale, prefix) {
  if (boxes.length > MAX_LABELS) throw new Error("Quá 500 nhãn, hãy tăng bộ lọc");
  const total = boxes.reduce((n, b) => n + b.width * scale * b.height * scale, 0);
  if (total > MAX_EXPORT_PIXELS) throw new Error("Tổng ảnh xuất quá lớn. Hãy chọn 1× hoặc giảm số nhãn.");
  return boxes.map((box, i) => {
    try {
      const { width, height, data } = cropScaled(image, box, scale);
      return { name: labelName(prefix, i), width, height, bytes: encodePng(width, height, data) };
    } catch {
      throw new Error("Không tạo được PNG");
    }
  });
}

export const labelZip = (files) => zipLevel6(Object.fromEntries(files.map((f) => [f.name, f.bytes])));
export const labelZipName = (prefix) => `${prefix}-nhan.zip`;
