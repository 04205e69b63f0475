// A 3MF package of coloured parts: one mesh object per part, named, with its colour from one
// base-materials group, all placed as they were built.
import { strToU8, zipSync } from 'fflate';

const CONTENT_TYPES = '<?xml version="1.0" encoding="UTF-8"?>\n<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="model" ContentType="application/vnd.ms-package.3dmanufacturing-3dmodel+xml"/></Types>';
const RELS = '<?xml version="1.0" encoding="UTF-8"?>\n<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Target="/3D/3dmodel.model" Id="rel0" Type="http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel"/></Relationships>';

const escape = (s) => String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
// Nine significant digits give back every 32-bit float exactly.
const num = (x) => String(Number(x.toPrecision(9)));

function meshXml(mesh) {
  const { vertProperties: v, triVerts: t, numProp } = mesh;
  const out = ['<mesh><vertices>'];
  for (let i = 0; i < v.length; i += numProp) out.push(`<vertex x="${num(v[i])}" y="${num(v[i + 1])}" z="${num(v[i + 2])}"/>`);
  out.push('</vertices><triangles>');
  for (let i = 0; i < t.length; i += 3) out.push(`<triangle v1="${t[i]}" v2="${t[i + 1]}" v3="${t[i + 2]}"/>`);
  out.push('</triangles></mesh>');
  return out.join('');
}

// parts: [{name, color, mesh}]
export function write3mf(parts, title) {
  const model = [
    '<?xml version="1.0" encoding="UTF-8"?>\n<model unit="millimeter" xml:lang="vi-VN" xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02">',
    `<metadata name="Title">${escape(title)}</metadata><metadata name="Application">Varnok</metadata>`,
    '<resources><basematerials id="1">',
    ...parts.map((p) => `<base name="${escape(p.name)}" displaycolor="${p.color.toUpperCase()}FF"/>`),
    '</basematerials>',
    ...parts.map((p, i) => `<object id="${i + 2}" type="model" name="${escape(p.name)}" pid="1" pindex="${i}">${meshXml(p.mesh)}</object>`),
    '</resources><build>',
    ...parts.map((_, i) => `<item objectid="${i + 2}"/>`),
    '</build></model>',
  ].join('');
  // fflate writes the zip dates from local clock fields: a date made of local fields at midday gives
  // the same bytes in every time zone.
  return zipSync({
    '[Content_Types].xml': strToU8(CONTENT_TYPES),
    '_rels/.rels': strToU8(RELS),
    '3D/3dmodel.model': strToU8(model),
  }, { level: 6, mtime: new Date(2024, 0, 1, 12, 0, 0) });
}
