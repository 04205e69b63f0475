// The product as one 3MF object: a single mesh object holding every coloured part as its own
// closed shell (vertices are never shared between parts), each triangle carrying its part's colour
// from the base materials. PrusaSlicer's volume table then cuts the triangle list back into the
// parts, each with its name and the extruder of its colour, so the slicer opens one piece made of
// named, coloured parts rather than loose objects.
import { strToU8, zipSync } from 'fflate';
import { escapeXml, productParts, vertexTexts, weld } from './mesh.mjs';

const XML = '<?xml version="1.0" encoding="UTF-8"?>\n';
const CONTENT_TYPES = `${XML}<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">` +
  '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
  '<Default Extension="model" ContentType="application/vnd.ms-package.3dmanufacturing-3dmodel+xml"/>' +
  '<Default Extension="config" ContentType="text/xml"/></Types>';
const RELS = `${XML}<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">` +
  '<Relationship Target="/3D/3dmodel.model" Id="rel0" Type="http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel"/>' +
  '</Relationships>';
// A fixed time in every entry, so the same product gives the same bytes on every machine.
// fflate writes the zip's date and time from the local clock fields, so the date is made from
// local fields as well, at each write (the zone may have changed since the last); midday keeps
// it clear of any zone's change of day or of summer time.
const mtime = () => new Date(2000, 0, 1, 12, 0, 0);
export const PRODUCT_NAME = 'Sản phẩm Maker';

// Vertices and triangles of every part, one after another; `base` shifts a part's vertex numbers
// past those of the parts before it.
function partXml({ positions, faces }, base, colour, vertices, triangles) {
  const t = vertexTexts(positions);
  for (let i = 0; i < t.length; i += 3) vertices.push(`<vertex x="${t[i]}" y="${t[i + 1]}" z="${t[i + 2]}"/>`);
  for (let i = 0; i < faces.length; i += 3) {
    triangles.push(`<triangle v1="${base + faces[i]}" v2="${base + faces[i + 1]}" v3="${base + faces[i + 2]}" pid="1" p1="${colour}"/>`);
  }
}

const meta = (key, value) => `<metadata type="volume" key="${key}" value="${escapeXml(value)}"/>`;

export function write3mf(product, title = PRODUCT_NAME) {
  const parts = productParts(product);
  const colors = [...new Set(parts.map((p) => p.color))];
  const vertices = [];
  const triangles = [];
  const volumes = [];
  for (const part of parts) {
    const mesh = weld(part.triangles, part.name);
    const colour = colors.indexOf(part.color);
    const first = triangles.length;
    partXml(mesh, vertices.length, colour, vertices, triangles);
    volumes.push(`<volume firstid="${first}" lastid="${triangles.length - 1}">${meta('name', part.name)}` +
      `${meta('extruder', colour + 1)}${meta('volume_type', 'ModelPart')}</volume>`);
  }
  const model = `${XML}<model unit="millimeter" xml:lang="vi-VN" xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02">` +
    `<metadata name="Title">${escapeXml(title)}</metadata><metadata name="Application">Varnok</metadata><resources>` +
    `<basematerials id="1">${colors.map((c) => `<base name="${c}" displaycolor="${c.toUpperCase()}FF"/>`).join('')}</basematerials>` +
    `<object id="2" type="model" name="${escapeXml(title)}" pid="1" pindex="0"><mesh>` +
    `<vertices>${vertices.join('')}</vertices><triangles>${triangles.join('')}</triangles></mesh></object>` +
    '</resources><build><item objectid="2"/></build></model>';
  const volumesConfig = `${XML}<config><object id="2" instances_count="1">` +
    `<metadata type="object" key="name" value="${escapeXml(title)}"/>${volumes.join('')}</object></config>`;
  return zipSync({
    '[Content_Types].xml': strToU8(CONTENT_TYPES),
    '_rels/.rels': strToU8(RELS),
    '3D/3dmodel.model': strToU8(model),
    'Metadata/Slic3r_PE_model.config': strToU8(volumesConfig),
  }, { level: 6, mtime: mtime() });
}
