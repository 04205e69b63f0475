// Small helpers over fflate shared by the export modules.
import { strFromU8, strToU8, unzipSync, zipSync } from "fflate";

export const endsWithCi = (name, ext) => String(name).toLowerCase().endsWith(ext);

// A broken package answers a sentence the user can read, not the decompressor's own English.
export function unzip(bytes) {
  try {
    return unzipSync(bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes));
  } catch {
    throw new Error("File ZIP/3MF bị hỏng, không giải nén được.");
  }
}

export function zipLevel6(files) {
  const out = {};
  for (const [name, value] of Object.entries(files)) out[name] = [typeof value === "string" ? strToU8(value) : value, { level: 6 }];
  return zipSync(out);
}

export const text = (bytes) => strFromU8(bytes);
export const bytesOf = (value) => strToU8(value);

export function parseXml(source, message) {
  let doc;
  try {
    doc = new DOMParser().parseFromString(source, "application/xml");
  } catch {
    throw new Error(message);
  }
  if (!doc?.documentElement || doc.getElementsByTagName("parsererror").length) throw new Error(message);
  return doc;
}

export const byLocalName = (root, name) => [...root.getElementsByTagName("*")].filter((e) => e.localName === name);
export const childrenNamed = (el, name) => [...el.children].filter((e) => e.localName === name);
