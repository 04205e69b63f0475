// The parts of a Maker design document besides its parameter values: the user's edits of the
// picture, the colour layers, an imported mesh, the text on the product and the test assembly.
import { base64Length, copyJson, fail, inRange, isFiniteNumber, isHexColor, isPlainObject } from "./checks.js";

export const MAKER_TEXT_DEFAULTS = Object.freeze({
  s: "",
  font: "BeVietnamProBold",
  size: 8,
  unit: "mm",
  side: "right",
  gap: 0,
  track: 0,
  lineGap: 1.15,
  curve: 0,
  textH: 1.2,
  plateOn: true,
  plateW: 1.2,
  plateH: 2,
  offX: 0,
  offY: 0,
  plateSmooth: 0,
});

const EDIT_COMMANDS = new Set(["erase", "paint", "patch", "patchall", "frame", "undo", "brush", "cutline"]);
const EDIT_KEYS = new Set(["cmd", "x", "y", "ci", "cut", "rad", "pts", "wpx", "box", "shape", "mode"]);
const EDIT_NUMBERS = ["x", "y", "rad", "wpx", "ci", "cut"];

// Even places are x (0..width), odd places y (0..height).
function pointsInside(list, width, height) {
  return list.every((n, i) => inRange(n, 0, i % 2 === 0 ? width : height));
}

export function checkEdits(edits, width, height) {
  if (!Array.isArray(edits) || edits.length > 100) fail("Thao tác ảnh không hợp lệ");
  const reach = Math.max(width, height);
  return edits.map((edit) => {
    if (!isPlainObject(edit) || !EDIT_COMMANDS.has(edit.cmd) || Object.keys(edit).some((k) => !EDIT_KEYS.has(k))) {
      fail("Thao tác ảnh không hợp lệ");
    }
    for (const key of EDIT_NUMBERS) {
      if (Object.hasOwn(edit, key) && !inRange(edit[key], 0, reach)) fail("Tọa độ sửa ảnh không hợp lệ");
    }
    if (edit.cmd === "brush" || edit.cmd === "cutline") {
      const { pts, wpx } = edit;
      const good =
        Array.isArray(pts) && pts.length >= 4 && pts.length <= 2000 && pts.length % 2 === 0 && pointsInside(pts, width, height);
      if (!good || !(isFiniteNumber(wpx) && wpx > 0)) fail("Nét vẽ không hợp lệ");
    }
    if (edit.cmd === "frame") {
      const { box, shape, mode } = edit;
      const good = Array.isArray(box) && box.length === 4 && pointsInside(box, width, height);
      if (!good || (shape !== "rect" && shape !== "ellipse") || (mode !== "keep" && mode !== "remove")) {
        fail("Khung cắt không hợp lệ");
      }
    }
    return copyJson(edit);
  });
}

export function checkBevel(bevel) {
  if (!isPlainObject(bevel) || Object.keys(bevel).some((k) => k !== "r" && k !== "shape" && k !== "seg")) return false;
  return (
    inRange(bevel.r, 0, 3) &&
    ["khong", "tron", "vat", "bac"].includes(bevel.shape) &&
    Number.isInteger(bevel.seg) &&
    bevel.seg >= 1 &&
    bevel.seg <= 12
  );
}

const LAYER_KEYS = new Set(["baseColor", "bgSel", "heights", "colors", "bevels", "flip", "slots"]);
const LAYER_INDEX = /^c?\d{1,2}$/;
const LAYER_VALUES = {
  colors: isHexColor,
  bevels: checkBevel,
  slots: (v) => Number.isInteger(v) && v >= 1 && v <= 16,
  heights: (v) => inRange(v, 0, 20),
};

export function checkLayers(layers) {
  if (layers === undefined) return {};
  if (!isPlainObject(layers)) fail("Tầng màu không hợp lệ");
  if (Object.keys(layers).some((k) => !LAYER_KEYS.has(k))) fail("Thông số tầng màu không hỗ trợ");
  for (const key of ["baseColor", "bgSel"]) {
    const v = layers[key];
    if (v !== undefined && v !== null && !(Number.isInteger(v) && v >= -1 && v <= 63)) fail("Màu nền không hợp lệ");
  }
  if (Object.hasOwn(layers, "flip") && typeof layers.flip !== "boolean") fail("Hướng mô hình không hợp lệ");
  for (const [key, valid] of Object.entries(LAYER_VALUES)) {
    if (!Object.hasOwn(layers, key)) continue;
    const map = layers[key];
    if (!isPlainObject(map) || Object.keys(map).length > 64) fail("Tầng màu không hợp lệ");
    for (const [index, value] of Object.entries(map)) {
      if (!LAYER_INDEX.test(index) || !valid(value)) fail("Giá trị tầng màu không hợp lệ");
    }
  }
  const out = {};
  for (const key of Object.keys(layers)) out[key] = copyJson(layers[key]);
  return out;
}

export function checkImportedMesh(mesh) {
  if (mesh === undefined || mesh === null) return null;
  const good =
    isPlainObject(mesh) &&
    typeof mesh.name === "string" &&
    mesh.name.length <= 180 &&
    /\.(stl|obj)$/i.test(mesh.name) &&
    base64Length(mesh.data, 2800000) >= 1;
  if (!good) fail("Mô hình nhập không hợp lệ");
  return { name: mesh.name, data: mesh.data };
}

const TEXT_LIMITS = {
  size: [2, 40],
  gap: [-8, 20],
  track: [-15, 60],
  lineGap: [0.5, 3],
  curve: [-100, 100],
  textH: [0.2, 6],
  plateW: [0.3, 6],
  plateH: [0.6, 8],
  offX: [-400, 400],
  offY: [-400, 400],
  plateSmooth: [0, 4],
};

export function checkMakerText(text) {
  if (text === undefined || text === null) return { ...MAKER_TEXT_DEFAULTS };
  if (!isPlainObject(text)) fail("Chữ Maker không hợp lệ");
  if (Object.keys(text).some((k) => !Object.hasOwn(MAKER_TEXT_DEFAULTS, k))) fail("Thông số chữ không hỗ trợ");
  const out = { ...MAKER_TEXT_DEFAULTS, ...text };
  for (const key of ["s", "font", "side", "unit"]) {
    if (typeof out[key] !== "string" || out[key].length > 200) fail("Chữ Maker không hợp lệ");
  }
  if (
    (out.unit !== "mm" && out.unit !== "pt") ||
    !["right", "left", "top", "bottom", "on"].includes(out.side) ||
    typeof out.plateOn !== "boolean"
  ) {
    fail("Vị trí chữ không hợp lệ");
  }
  for (const [key, [min, max]] of Object.entries(TEXT_LIMITS)) {
    const n = Number(out[key]);
    if (!inRange(n, min, max)) fail("Thông số chữ ngoài giới hạn");
    out[key] = n;
  }
  return out;
}

const ASSEMBLY_DEFAULTS = { x: 0, y: 0, z: 0, xoay: 0, lat: false };

export function checkAssembly(assembly) {
  if (assembly === undefined || assembly === null) return null;
  if (!isPlainObject(assembly)) fail("Lắp thử không hợp lệ");
  const out = { ...ASSEMBLY_DEFAULTS, ...assembly };
  const good =
    Object.keys(out).length === Object.keys(ASSEMBLY_DEFAULTS).length &&
    ["x", "y", "z"].every((k) => inRange(out[k], -20, 20)) &&
    inRange(out.xoay, -360, 360) &&
    typeof out.lat === "boolean";
  if (!good) fail("Vị trí lắp thử không hợp lệ");
  return out;
}
