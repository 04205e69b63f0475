// The template pages' 3MF: one base material and one mesh object per part, coordinates written
// exactly as given, and the parts of one assembly gathered into one build item.
import { escapeXmlFull, NS_CORE, NS_CONTENT_TYPES, NS_RELATIONSHIPS, REL_MODEL, TYPE_MODEL, TYPE_RELS } from "./xml.js";

const HEX_COLOUR = /^#[0-9a-fA-F]{6}$/;

export function singlePlate3mfEntries(parts, title) {
  for (const part of parts) {
    if (typeof part.color !== "string" || !HEX_COLOUR.test(part.color)) throw new Error("Màu không hợp lệ.");
  }
  const bases = parts.map(
    (p) => `<base name="${escapeXmlFull(p.name ?? "")}" displaycolor="${p.color.toUpperCase()}FF"/>`,
  );
  const objects = parts.map((part, i) => {
    const index = new Map();
    const vertices = [];
    const faces = [];
    const t = part.triangles;
    for (let k = 0; k < t.length; k += 9) {
      const corner = [];
      for (let c = 0; c < 3; c++) {
        const o = k + 3 * c;
        const key = `${t[o]},${t[o + 1]},${t[o + 2]}`;
        let id = index.get(key);
        if (id === undefined) {
          id = vertices.length;
          index.set(key, id);
          vertices.push(`<vertex x="${t[o]}" y="${t[o + 1]}" z="${t[o + 2]}"/>`);
        }
        corner.push(id);
      }
      faces.push(`<triangle v1="${corner[0]}" v2="${corner[1]}" v3="${corner[2]}"/>`);
    }
    return (
      `<object id="${i + 2}" type="model" name="${escapeXmlFull(part.name ?? "")}" pid="1" pindex="${i}">` +
      `<mesh><vertices>${vertices.join("")}</vertices><triangles>${faces.join("")}</triangles></mesh></object>`
    );
  });

  const groups = new Map();
  parts.forEach((part, i) => {
    const key = part.assembly ?? `part-${i}`;
    if (!groups.has(key)) groups.set(key, []);
    groups.get(key).push(i);
  });
  const items = [];
  for (const [key, members] of groups) {
    if (members.length === 1) {
      items.push(`<item objectid="${members[0] + 2}"/>`);
    } else {
      const id = parts.length + 2 + items.length;
      objects.push(
        `<object id="${id}" type="model" name="${escapeXmlFull(key)}"><components>` +
          members.map((m) => `<component objectid="${m + 2}"/>`).join("") +
          "</components></object>",
      );
      items.push(`<item objectid="${id}"/>`);
    }
  }

  const decl = '<?xml version="1.0" encoding="UTF-8"?>\n';
  return {
    "[Content_Types].xml":
      `<?xml version="1.0"?>\n<Types xmlns="${NS_CONTENT_TYPES}">` +
      `<Default Extension="rels" ContentType="${TYPE_RELS}"/>` +
      `<Default Extension="model" ContentType="${TYPE_MODEL}"/></Types>`,
    "_rels/.rels":
      `${decl}<Relationships xmlns="${NS_RELATIONSHIPS}">` +
      `<Relationship Id="rel0" Target="/3D/3dmodel.model" Type="${REL_MODEL}"/></Relationships>`,
    "3D/3dmodel.model":
      `${decl}<model unit="millimeter" xml:lang="vi-VN" xmlns="${NS_CORE}">` +
      `<metadata name="Title">${escapeXmlFull(title ?? "")}</metadata>` +
      `<metadata name="Designer">Vexlor · nguồn được người dùng cấp phép</metadata>` +
      `<resources><basematerials id="1">${bases.join("")}</basematerials>${objects.join("")}</resources>` +
      `<build>${items.join("")}</build></model>`,
  };
}
