// The product as one 3MF object: a single mesh object holding every coloured part as its own
// closed shell (vertices are never shared between parts), each triangle carrying its part's colour
// from the base materials. PrusaSlicer's volume table then cuts the triangle list back into the
// parts, each with its name and the extruder of its colour, so the slicer opens one piece made of
// named, coloured parts rather than loose objects.
import { strToU8, zipSync } from 'fflate';
import { escapeXml, productParts, TextOut, vertexTexts, weld } from './mesh.mjs';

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
function writeVertices(out, positions) {
  const t = vertexTexts(positions);
  for (let i = 0; i < t.length; i += 3) out.ascii('<vertex x="').ascii(t[i]).ascii('" y="').ascii(t[i + 1]).ascii('" z="').ascii(t[i + 2]).ascii('"/>');
}

function writeTriangles(out, faces, base, colour) {
  const tail = `" pid="1" p1="${colour}"/>`;
  for (let i = 0; i < faces.length; i += 3) {
    out.ascii('<triangle v1="').int(base + faces[i]).ascii('" v2="').int(base + faces[i + 1]).ascii('" v3="').int(base + faces[i + 2]).ascii(tail);
  }
}

const meta = (key, value) => `<metadata type="volume" key="${key}" value="${escapeXml(value)}"/>`;

export function write3mf(product, title = PRODUCT_NAME) {
  const parts = productParts(product);
  const colors = [...new Set(parts.map((p) => p.color))];
  const meshes = parts.map((part) => weld(part.triangles, part.name));
  const out = new TextOut();
  out.text(`${XML}<model unit="millimeter" xml:lang="vi-VN" xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02">` +
    `<metadata name="Title">${escapeXml(title)}</metadata><metadata name="Application">Varnok</metadata><resources>` +
    `<basematerials id="1">${colors.map((c) => `<base name="${c}" displaycolor="${c.toUpperCase()}FF"/>`).join('')}</basematerials>` +
    `<object id="2" type="model" name="${escapeXml(title)}" pid="1" pindex="0"><mesh><vertices>`);
  for (const mesh of meshes) writeVertices(out, mesh.positions);
  out.ascii('</vertices><triangles>');
  const volumes = [];
  let base = 0;
  let first = 0;
  meshes.forEach((mesh, i) => {
    const colour = colors.indexOf(parts[i].color);
    writeTriangles(out, mesh.faces, base, colour);
    const count = mesh.faces.length / 3;
    // A part whose every triangle had no area leaves nothing to name.
    if (count > 0) volumes.push(`<volume firstid="${first}" lastid="${first + count - 1}">${meta('name', parts[i].name)}` +
      `${meta('extruder', colour + 1)}${meta('volume_type', 'ModelPart')}</volume>`);
    base += mesh.positions.length / 3;
    first += count;
  });
  out.ascii('</triangles></mesh></object></resources><build><item objectid="2"/></build></model>');
  const volumesConfig = `${XML}<config><object id="2" instances_count="1">` +
    `<metadata type="object" key="name" value="${escapeXml(title)}"/>${volumes.join('')}</object></config>`;
  return zipSync({
    '[Content_Types].xml': strToU8(CONTENT_TYPES),
    '_rels/.rels': strToU8(RELS),
    '3D/3dmodel.model': out.bytes(),
    'Metadata/Slic3r_PE_model.config': strToU8(volumesConfig),
  }, { level: 6, mtime: mtime() });
}
