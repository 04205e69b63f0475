// The 3MF packages of SCAD templates: unpacked with a limit on their uncompressed size, holding
// exactly one model, and recoloured by replacing the placeholder colours of their materials.
import { strFromU8, strToU8, unzipSync, zipSync } from "fflate";
import { recolourModelXml } from "./palette.js";

export const MAX_UNPACKED = 64 * 1024 * 1024;

export function unpackTemplate3mf(bytes) {
  let total = 0;
  let over = false;
  let entries;
  try {
    entries = unzipSync(bytes, {
      filter(file) {
        total += file.originalSize;
        if (total > MAX_UNPACKED) over = true;
        return !over;
      },
    });
  } catch {
    throw new Error("Mẫu 3MF vượt giới hạn.");
  }
  if (over) throw new Error("Mẫu 3MF vượt giới hạn.");
  const models = Object.keys(entries).filter((name) => name.toLowerCase().endsWith(".model"));
  if (models.length !== 1) throw new Error("Mẫu SCAD phải có một mô hình 3MF.");
  return { entries, model: models[0] };
}

// Template 3MF packages are zipped at deflate level 5.
export function zipLevel5(entries) {
  const out = {};
  for (const [name, value] of Object.entries(entries)) out[name] = [typeof value === "string" ? strToU8(value) : value, { level: 5 }];
  return zipSync(out);
}

export function recolour3mf(bytes, palette) {
  const { entries, model } = unpackTemplate3mf(bytes);
  entries[model] = strToU8(recolourModelXml(strFromU8(entries[model]), palette));
  return zipLevel5(entries);
}
