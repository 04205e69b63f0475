// Small valid design documents for the storage tests; each test changes what it is about.
export const ID = "0b9c6a52-61a6-4e5c-9d62-1f8b2b3c4d5e";

export function picture(width = 8, height = 8) {
  return { width, height, rgba: Buffer.alloc(width * height * 4, 200).toString("base64") };
}

export function makerDocument(extra = {}) {
  return { schemaVersion: 1, id: ID, revision: 3, mode: "keychain", values: { size: 50 }, source: picture(), fileName: "Mèo", edits: [], ...extra };
}

export function textDocument(extra = {}) {
  return { schemaVersion: 1, id: ID, revision: 1, name: "Móc khóa chữ", parameters: { chu: "AN" }, ...extra };
}

export function manufacturingDocument(extra = {}) {
  return { schemaVersion: 1, id: ID, revision: 2, product: "keycap", characters: { text: "ABC" }, settings: {}, ...extra };
}

// A sticker part of `triangles` triangles.
export function stickerPart(triangles = 1) {
  return { color: "#112233", triangles: new Array(triangles * 9).fill(1) };
}

// Base64 of little-endian 32-bit floats.
export function floatData(values) {
  const bytes = Buffer.alloc(values.length * 4);
  values.forEach((v, i) => bytes.writeFloatLE(v, i * 4));
  return bytes.toString("base64");
}

export function importedTimetable(extra = {}) {
  return {
    version: 1,
    name: "Robot",
    colors: ["#111111", "#222222", "#333333"],
    text: "An",
    textColor: "#ffffff",
    textSize: 4,
    namePosition: [0, 0, 1],
    source: "UEsDBA==",
    parts: [{ name: "Thân", slot: 0, data: floatData(new Array(9).fill(1)) }],
    ...extra,
  };
}

// Rows [change, message] as [message, a short text of the change, change], so that test names
// stay readable when a change holds a picture or a long list.
export function named(rows) {
  return rows.map(([change, message]) => {
    const text = JSON.stringify(change, (_, v) => (typeof v === "string" && v.length > 24 ? v.slice(0, 12) + "…" : v));
    return [message, text.length > 90 ? text.slice(0, 90) + "…" : text, change];
  });
}

// A valid text-keychain project file.
export function project(extra = {}, parameters = {}) {
  return {
    schemaVersion: 1,
    id: ID,
    revision: 4,
    name: "Móc khoá",
    updatedAt: "2025-05-01T08:30:00.123Z",
    unit: "mm",
    product: "text-keychain",
    parameters: { text: "AN", fontId: "be-vietnam-pro-bold", widthMm: 60, baseThicknessMm: 3, textHeightMm: 1.2, baseColor: "#1F4FD8", textColor: "#ffffff", ...parameters },
    ...extra,
  };
}
