// The 3MF of an imported board template: the template's own package with the name mesh, the
// material colours and the name text replaced, and everything a slicer made from the old
// content (sliced plates, their pictures, thumbnails) taken out.
import { open3mfProject } from "../export/u1-convert.js";
import { escapeXmlFull } from "../export/xml.js";
import { bytesOf, text, zipLevel6 } from "../export/zip-util.js";
import { decodeBase64 } from "../storage/checks.js";

const NAME_OBJECT = "3D/Objects/object_28.model";
const MODEL_SETTINGS = "Metadata/model_settings.config";
const PROJECT_SETTINGS = "Metadata/project_settings.config";
const SLICED = [
  /\.gcode$/,
  /\.gcode\.md5$/,
  /^Metadata\/(?:plate|top|pick|plate_no_light)_\d+\.png$/,
  /^Metadata\/plate_\d+\.json$/,
  /^Auxiliaries\/\.thumbnails\//,
];

export const NO_NAME = "Nhập tên học sinh trước khi xuất mẫu robot.";
export const NO_NAME_PART = "Thiếu bộ phận tên của mẫu robot.";

function meshXml(corners) {
  const vertices = [];
  const triangles = [];
  for (let i = 0; i < corners.length; i += 3) vertices.push(`<vertex x="${corners[i]}" y="${corners[i + 1]}" z="${corners[i + 2]}"/>`);
  for (let i = 0; i < corners.length / 3; i += 3) triangles.push(`<triangle v1="${i}" v2="${i + 1}" v3="${i + 2}"/>`);
  return `<mesh><vertices>${vertices.join("")}</vertices><triangles>${triangles.join("")}</triangles></mesh>`;
}

// The content of the first <object id="24"> replaced; a self-closed one gets content.
function replaceNameObject(source, mesh) {
  const open = /<((?:[\w.-]+:)?object)\b[^>]*\bid="24"[^>]*?(\/?)>/.exec(source);
  if (!open) return source;
  const [tag, element, selfClosed] = [open[0], open[1], open[2]];
  const start = open.index + tag.length;
  if (selfClosed) return `${source.slice(0, open.index)}${tag.slice(0, -2)}>${mesh}</${element}>${source.slice(start)}`;
  const close = source.indexOf(`</${element}>`, start);
  if (close < 0) return source;
  return source.slice(0, start) + mesh + source.slice(close);
}

function replaceNameText(source, name) {
  return source.replace(/<text_info\b[^>]*\btext="TÊN"[^>]*>/, (tag) => tag.replace('text="TÊN"', `text="${escapeXmlFull(name)}"`));
}

// `nameCorners` is the name mesh as built for the board, not moved onto it.
export function exportBoardTemplate(board, nameCorners) {
  const name = String(board.text ?? "").trim();
  if (name === "") throw new Error(NO_NAME);
  const { files, config } = open3mfProject(decodeBase64(board.source));
  files[PROJECT_SETTINGS] = bytesOf(JSON.stringify({ ...config, filament_colour: [...board.colors] }));
  if (!files[NAME_OBJECT]) throw new Error(NO_NAME_PART);
  files[NAME_OBJECT] = bytesOf(replaceNameObject(text(files[NAME_OBJECT]), meshXml(nameCorners)));
  if (files[MODEL_SETTINGS]) files[MODEL_SETTINGS] = bytesOf(replaceNameText(text(files[MODEL_SETTINGS]), name));
  for (const path of Object.keys(files)) if (SLICED.some((p) => p.test(path))) delete files[path];
  return zipLevel6(files);
}
