// A 3MF package of coloured objects: one base material per distinct colour, one mesh object per
// part, and objects that hold several parts as components, each placed by a build item. The
// plates go in Metadata/model_settings.config, which slicers that print plate by plate read.
import { zipSync } from 'fflate';
import { utf8 } from './base64.mjs';

function escapeXml(text) {
  return String(text).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&apos;' })[c]);
}

function fixed(v) {
  // Enough digits for a float32 coordinate; locale-free.
  return Number.isInteger(v) ? String(v) : v.toFixed(5).replace(/0+$/, '').replace(/\.$/, '');
}

/// Vertices shared by position, so the mesh's edges join as the format expects. A part gives its
/// triangles flat (nine numbers each) or indexed ({positions, indices}); either way two vertices
/// at one position become one.
function indexed(part) {
  const positions = part.mesh ? part.mesh.positions : part.triangles;
  const corners = part.mesh ? part.mesh.indices : null;
  const count = positions.length / 3;
  const map = new Map();
  const verts = [];
  const renumber = new Uint32Array(count);
  for (let v = 0; v < count; v++) {
    const key = `${positions[v * 3]},${positions[v * 3 + 1]},${positions[v * 3 + 2]}`;
    let index = map.get(key);
    if (index === undefined) {
      index = verts.length / 3;
      map.set(key, index);
      verts.push(positions[v * 3], positions[v * 3 + 1], positions[v * 3 + 2]);
    }
    renumber[v] = index;
  }
  const n = corners ? corners.length : count;
  const tris = new Uint32Array(n);
  for (let i = 0; i < n; i++) tris[i] = renumber[corners ? corners[i] : i];
  return { verts, tris };
}

function itemXml(id, offset) {
  if (!offset || offset.every((v) => v === 0)) return `<item objectid="${id}"/>`;
  return `<item objectid="${id}" transform="1 0 0 0 1 0 0 0 1 ${offset.map(fixed).join(' ')}"/>`;
}

const meta = (key, value) => `<metadata key="${key}" value="${escapeXml(value)}"/>`;

/// `objects`: [{name, parts: [{name, color, triangles or mesh}], plate, offset}] (see `indexed`);
/// `plate` counts from 0 (absent: the first), `offset` [x, y, z] moves the object's build item. An
/// object of one part is a mesh object; one of several parts is a components object over their
/// meshes.
export function write3mf(objects, title) {
  const colors = [];
  const colorIndex = (c) => {
    const key = c.toLowerCase();
    let i = colors.indexOf(key);
    if (i < 0) {
      i = colors.length;
      colors.push(key);
    }
    return i;
  };
  const resources = [];
  const items = [];
  const settings = [];
  const placed = []; // {id, plate}
  let id = 2;
  for (const object of objects) {
    const meshIds = [];
    for (const part of object.parts) {
      const { verts, tris } = indexed(part);
      const v = [];
      for (let i = 0; i < verts.length; i += 3) v.push(`<vertex x="${fixed(verts[i])}" y="${fixed(verts[i + 1])}" z="${fixed(verts[i + 2])}"/>`);
      const t = [];
      for (let i = 0; i < tris.length; i += 3) t.push(`<triangle v1="${tris[i]}" v2="${tris[i + 1]}" v3="${tris[i + 2]}"/>`);
      const meshId = id++;
      resources.push(`<object id="${meshId}" type="model" name="${escapeXml(part.name)}" pid="1" pindex="${colorIndex(part.color)}">` +
        `<mesh><vertices>${v.join('')}</vertices><triangles>${t.join('')}</triangles></mesh></object>`);
      meshIds.push(meshId);
    }
    const plate = object.plate ?? 0;
    if (meshIds.length === 1 && object.parts[0].name === object.name) {
      items.push(itemXml(meshIds[0], object.offset));
      settings.push(`<object id="${meshIds[0]}">${meta('name', object.name)}</object>`);
      placed.push({ id: meshIds[0], plate });
      continue;
    }
    const groupId = id++;
    resources.push(`<object id="${groupId}" type="model" name="${escapeXml(object.name)}"><components>` +
      meshIds.map((m) => `<component objectid="${m}"/>`).join('') + '</components></object>');
    items.push(itemXml(groupId, object.offset));
    settings.push(`<object id="${groupId}">${meta('name', object.name)}` +
      meshIds.map((m, i) => `<part id="${m}" subtype="normal_part">${meta('name', object.parts[i].name)}</part>`).join('') +
      '</object>');
    placed.push({ id: groupId, plate });
  }
  const plates = [...new Set(placed.map((p) => p.plate))].sort((a, b) => a - b);
  for (const plate of plates) {
    const instances = placed.filter((p) => p.plate === plate).map((p) =>
      `<model_instance>${meta('object_id', p.id)}${meta('instance_id', 0)}${meta('identify_id', p.id)}</model_instance>`);
    settings.push(`<plate>${meta('plater_id', plate + 1)}${meta('plater_name', `Bàn ${plate + 1}`)}${meta('locked', 'false')}` +
      `${instances.join('')}</plate>`);
  }
  const materials = '<basematerials id="1">' +
    colors.map((c, i) => `<base name="Màu ${i + 1}" displaycolor="${c.toUpperCase()}FF"/>`).join('') + '</basematerials>';
  const model = '<?xml version="1.0" encoding="UTF-8"?>\n' +
    '<model unit="millimeter" xml:lang="vi-VN" xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02">' +
    `<metadata name="Title">${escapeXml(title)}</metadata>` +
    `<resources>${materials}${resources.join('')}</resources><build>${items.join('')}</build></model>`;
  const types = '<?xml version="1.0" encoding="UTF-8"?>\n' +
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' +
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
    '<Default Extension="model" ContentType="application/vnd.ms-package.3dmanufacturing-3dmodel+xml"/>' +
    '<Default Extension="config" ContentType="text/xml"/></Types>';
  const rels = '<?xml version="1.0" encoding="UTF-8"?>\n' +
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
    '<Relationship Target="/3D/3dmodel.model" Id="rel0" Type="http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel"/>' +
    '</Relationships>';
  // fflate writes the zip dates from local clock fields: a date made of local fields at midday gives
  // the same bytes in every time zone.
  return zipSync({
    '[Content_Types].xml': utf8(types),
    '_rels/.rels': utf8(rels),
    '3D/3dmodel.model': utf8(model),
    'Metadata/model_settings.config': utf8(`<?xml version="1.0" encoding="UTF-8"?>\n<config>${settings.join('')}</config>`),
  }, { level: 6, mtime: new Date(2000, 0, 1, 12, 0, 0) });
}
