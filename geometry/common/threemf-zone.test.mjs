// The 3MF writers give the same bytes whatever the machine's time zone: fflate writes a zip entry's
// date from the local clock fields, so a date fixed in UTC came out as another day east of it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { write3mf as writeObjects } from './threemf.mjs';
import { write3mf as writeParts } from '../text/threemf.mjs';

const mesh = { vertProperties: new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1]), triVerts: new Uint32Array([0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2]), numProp: 3 };
const writers = [
  ['timetable objects', () => writeObjects([{ name: 'Bảng', parts: [{ name: 'Nền', color: '#ff0000', triangles: [0, 0, 0, 1, 0, 0, 0, 1, 0] }] }], 'Thời khóa biểu')],
  ['text parts', () => writeParts([{ name: 'Chữ', color: '#00ff00', mesh }], 'Chữ')],
];

test('the same package in every time zone', () => {
  const saved = process.env.TZ;
  try {
    for (const [what, write] of writers) {
      const bytes = ['UTC', 'Pacific/Kiritimati', 'Pacific/Pago_Pago'].map((zone) => {
        process.env.TZ = zone;
        return Buffer.from(write());
      });
      assert.ok(bytes[0].equals(bytes[1]) && bytes[0].equals(bytes[2]), what);
    }
  } finally {
    if (saved === undefined) delete process.env.TZ; else process.env.TZ = saved;
  }
});
