// The gate for every design document that comes from outside its workspace (a stored record, an
// opened file, a library item, a template): it checks and normalises the document and wraps it
// in the design record that the design store keeps.
import { checkTemplateConfiguration } from "../templates/configuration.js";
import { MAKER_CATALOG, TIMETABLE_DEFAULTS, isKnownFont } from "./catalogs.js";
import { base64Length, cutCodeUnits, fail, isPlainObject, isRevision, isUuid } from "./checks.js";
import { checkAssembly, checkEdits, checkImportedMesh, checkLayers, checkMakerText } from "./makerDocument.js";
import { CHARACTER_DEFAULTS, checkImportedTimetable, checkStickers } from "./manufacturingDocument.js";
import { checkShape, fillDefaults } from "./shape.js";
import { checkTextDocument } from "./textDocument.js";

export const DESIGN_KINDS = ["maker", "text", "manufacturing"];
const MAX_FILE_NAME = 180;
const MAX_PICTURE_TEXT = 8800000;

const isPictureSide = (n) => Number.isInteger(n) && n >= 8 && n <= 1280;

function checkMachine(machine, message) {
  if (machine !== undefined && machine !== "bambu" && machine !== "u1") fail(message);
  return machine ?? "bambu";
}

function makerDocument(doc, config) {
  const { mode, values, source } = doc;
  if (typeof mode !== "string" || !Object.hasOwn(MAKER_CATALOG.MODENAME, mode) || values === undefined || !isPlainObject(source)) {
    fail("Thiết kế Maker không hợp lệ");
  }
  checkShape(values, MAKER_CATALOG.V, "values");
  const { width, height, rgba } = source;
  if (!isPictureSide(width) || !isPictureSide(height) || base64Length(rgba, MAX_PICTURE_TEXT) !== width * height * 4) {
    fail("Dữ liệu ảnh không hợp lệ");
  }
  const machine = checkMachine(doc.machine, "Máy in Maker không hợp lệ");
  const edits = checkEdits(doc.edits, width, height);
  const layers = checkLayers(doc.layers);
  const mesh = checkImportedMesh(doc.mesh);
  const text = checkMakerText(doc.text);
  const assembly = checkAssembly(doc.assembly);
  const out = config ? { templateConfig: config } : {};
  return Object.assign(out, {
    schemaVersion: 1,
    id: doc.id,
    revision: doc.revision,
    mode,
    machine,
    values: { ...MAKER_CATALOG.V, ...values },
    source: { width, height, rgba },
    fileName: typeof doc.fileName === "string" ? cutCodeUnits(doc.fileName, MAX_FILE_NAME) : "Maker",
    edits,
    layers,
    mesh,
    text,
    assembly,
  });
}

function manufacturingDocument(doc, config) {
  const { product, characters, settings } = doc;
  if (!["keycap", "charm", "timetable"].includes(product) || characters === undefined || settings === undefined) {
    fail("Bộ sản phẩm không hợp lệ");
  }
  checkShape(characters, CHARACTER_DEFAULTS, "characters");
  checkShape(settings, TIMETABLE_DEFAULTS, "settings");
  const filled = fillDefaults(characters, CHARACTER_DEFAULTS);
  if (!isKnownFont(filled.font) || (filled.mode !== "noi" && filled.mode !== "kham")) fail("Font hoặc kiểu chữ không hợp lệ");
  const stickers = checkStickers(doc.stickers);
  const machine = checkMachine(doc.machine, "Máy in không hợp lệ");
  const out = config ? { templateConfig: config } : {};
  if (doc.importedTimetable !== undefined) {
    if (product !== "timetable") fail("Mẫu robot chỉ dành cho thời khóa biểu.");
    out.importedTimetable = checkImportedTimetable(doc.importedTimetable);
  }
  return Object.assign(out, {
    schemaVersion: 1,
    machine,
    stickers,
    id: doc.id,
    revision: doc.revision,
    product,
    characters: filled,
    settings: fillDefaults(settings, TIMETABLE_DEFAULTS),
  });
}

// Checks and normalises a document of `kind` and wraps it in a design record; throws an error
// with the sentence to show. The argument is never changed.
export function buildDesignRecord(kind, document) {
  let normalised;
  let name;
  if (kind === "text") {
    normalised = checkTextDocument(document);
    name = normalised.name;
  } else {
    if (!isPlainObject(document) || !DESIGN_KINDS.includes(kind)) fail("Thiết kế không hợp lệ");
    const app = kind === "maker" ? "maker" : document.product;
    const config = checkTemplateConfiguration(document.templateConfig, document, typeof app === "string" ? app : "");
    if (document.schemaVersion !== 1 || !isUuid(document.id) || !isRevision(document.revision)) {
      fail("Metadata thiết kế không hợp lệ");
    }
    if (kind === "maker") {
      normalised = makerDocument(document, config);
      name = normalised.fileName;
    } else {
      normalised = manufacturingDocument(document, config);
      name = normalised.product;
    }
  }
  return {
    kind,
    id: normalised.id,
    revision: Number(normalised.revision),
    name,
    document: normalised,
    updatedAt: new Date().toISOString(),
  };
}
