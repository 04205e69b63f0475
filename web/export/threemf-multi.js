// The multi-plate 3MF: one object per printed piece, one mesh object per part, the part colours
// as filaments and the pieces on their plates. Slicers of the Bambu Studio family read the plates
// from model_settings.config; PrusaSlicer reads the volumes from Slic3r_PE_model.config.
import { zipSync, strToU8 } from "fflate";
import { partsBounds } from "./bounds.js";
import {
  escapeXml, NS_CONTENT_TYPES, NS_CORE, NS_RELATIONSHIPS, REL_MODEL, TYPE_MODEL, TYPE_RELS, XML_DECLARATION,
} from "./xml.js";

// Four decimals; a coordinate that rounds to zero from below is the same vertex as one from above.
function coord(v) {
  const s = v.toFixed(4);
  return s === "-0.0000" ? "0.0000" : s;
}

// Indexed mesh of one part: vertices merged by their written text; triangles that collapse at
// that precision are dropped, since they would give the slicer zero-area facets.
export function indexedMesh(triangles) {
  const index = new Map();
  const vertices = [];
  const faces = [];
  for (let i = 0; i < triangles.length; i += 9) {
    const corner = [];
    for (let c = 0; c < 3; c++) {
      const o = i + 3 * c;
      const key = `${coord(triangles[o])},${coord(triangles[o + 1])},${coord(triangles[o + 2])}`;
      let id = index.get(key);
      if (id === undefined) {
        id = vertices.length;
        index.set(key, id);
        vertices.push(key.split(","));
      }
      corner.push(id);
    }
    if (corner[0] !== corner[1] && corner[1] !== corner[2] && corner[0] !== corner[2]) faces.push(corner);
  }
  return { vertices, faces };
}

function meshXml(mesh, colour) {
  const out = ["<mesh><vertices>"];
  for (const [x, y, z] of mesh.vertices) out.push(`<vertex x="${x}" y="${y}" z="${z}"/>`);
  out.push("</vertices><triangles>");
  for (const [a, b, c] of mesh.faces) out.push(`<triangle v1="${a}" v2="${b}" v3="${c}" pid="1" p1="${colour}"/>`);
  out.push("</triangles></mesh>");
  return out.join("");
}

const meta = (key, value) => `<metadata key="${key}" value="${escapeXml(value)}"/>`;
const volumeMeta = (key, value) => `<metadata type="volume" key="${key}" value="${escapeXml(value)}"/>`;

export const contentTypesXml = () =>
  `${XML_DECLARATION}<Types xmlns="${NS_CONTENT_TYPES}">` +
  `<Default Extension="rels" ContentType="${TYPE_RELS}"/>` +
  `<Default Extension="model" ContentType="${TYPE_MODEL}"/>` +
  `<Default Extension="config" ContentType="text/xml"/></Types>`;

export const relsXml = () =>
  `${XML_DECLARATION}<Relationships xmlns="${NS_RELATIONSHIPS}">` +
  `<Relationship Id="rel0" Target="/3D/3dmodel.model" Type="${REL_MODEL}"/></Relationships>`;

// Entry texts of the package, before zipping (the layout export adds its own entry to them).
export function multiPlate3mfEntries(objects, title = "korvane-keycap") {
  if (!Array.isArray(objects) || objects.length === 0) throw new Error("Chưa có mô hình.");
  partsBounds(objects.flatMap((o) => o.parts ?? []));

  const colours = [];
  const colourIndex = new Map();
  for (const object of objects) {
    for (const part of object.parts) {
      const c = String(part.color ?? "").toUpperCase();
      if (!colourIndex.has(c)) {
        colourIndex.set(c, colours.length);
        colours.push(c);
      }
    }
  }

  let nextId = 2;
  const resources = [];
  const settings = [];
  const pe = [];
  const written = []; // {id, plate}
  for (const object of objects) {
    const partIds = [];
    const partSettings = [];
    const volumes = [];
    let first = 0;
    for (const part of object.parts) {
      const id = nextId++;
      const colour = colourIndex.get(String(part.color ?? "").toUpperCase());
      const mesh = indexedMesh(part.triangles);
      resources.push(
        `<object id="${id}" type="model" pid="1" pindex="${colour}" name="${escapeXml(part.name ?? "")}">` +
          `${meshXml(mesh, colour)}</object>`,
      );
      partIds.push(id);
      partSettings.push(
        `<part id="${id}" subtype="normal_part">${meta("name", part.name ?? "")}${meta("extruder", colour + 1)}</part>`,
      );
      volumes.push(
        `<volume firstid="${first}" lastid="${first + mesh.faces.length - 1}">` +
          `${volumeMeta("name", part.name ?? "")}${volumeMeta("extruder", colour + 1)}` +
          `${volumeMeta("volume_type", "ModelPart")}</volume>`,
      );
      first += mesh.faces.length;
    }
    const id = nextId++;
    resources.push(
      `<object id="${id}" type="model" name="${escapeXml(object.name ?? "")}"><components>` +
        partIds.map((p) => `<component objectid="${p}"/>`).join("") +
        "</components></object>",
    );
    settings.push(`<object id="${id}">${meta("name", object.name ?? "")}${meta("extruder", 1)}${partSettings.join("")}</object>`);
    pe.push(
      `<object id="${id}" instances_count="1"><metadata type="object" key="name" value="${escapeXml(object.name ?? "")}"/>` +
        `${volumes.join("")}</object>`,
    );
    written.push({ id, plate: object.plate ?? 0 });
  }

  const plates = [];
  for (const { plate } of written) if (!plates.includes(plate)) plates.push(plate);
  for (const plate of plates) {
    const instances = written
      .filter((w) => w.plate === plate)
      .map(
        (w) => `<model_instance>${meta("object_id", w.id)}${meta("instance_id", 0)}${meta("identify_id", w.id)}</model_instance>`,
      );
    settings.push(
      `<plate>${meta("plater_id", plate + 1)}${meta("plater_name", `Bàn ${plate + 1}`)}${meta("locked", "false")}` +
        `${instances.join("")}</plate>`,
    );
  }

  const model =
    `${XML_DECLARATION}<model unit="millimeter" xml:lang="en-US" xmlns="${NS_CORE}">` +
    `<metadata name="Title">${escapeXml(title)}</metadata><metadata name="Application">Varnok</metadata>` +
    `<resources><basematerials id="1">` +
    colours.map((c) => `<base name="${escapeXml(c)}" displaycolor="${escapeXml(c)}FF"/>`).join("") +
    `</basematerials>${resources.join("")}</resources><build>` +
    written.map((w) => `<item objectid="${w.id}"/>`).join("") +
    "</build></model>";

  return {
    "[Content_Types].xml": contentTypesXml(),
    "_rels/.rels": relsXml(),
    "3D/3dmodel.model": model,
    "Metadata/model_settings.config": `${XML_DECLARATION}<config>${settings.join("")}</config>`,
    "Metadata/Slic3r_PE_model.config": `${XML_DECLARATION}<config>${pe.join("")}</config>`,
  };
}

export function zipEntries(entries, level = 6) {
  const files = {};
  for (const [name, value] of Object.entries(entries)) {
    files[name] = [typeof value === "string" ? strToU8(value) : value, { level }];
  }
  return zipSync(files);
}

export function multiPlate3mf(objects, title) {
  return zipEntries(multiPlate3mfEntries(objects, title));
}
