// The weld by exact coordinates: one index for one point however often it is met, a new one for
// any coordinate that differs by a bit, across the table's growth.
import assert from 'node:assert/strict';
import { it } from 'node:test';
import { vertexIndex } from './vertex-index.mjs';

it('welds equal points to the first index and keeps near ones apart, as the table grows', () => {
  const corners = vertexIndex();
  const n = 20000;
  const p = (i) => [Math.cos(i) * 40, Math.sin(i) * 40, (i % 7) * 0.1];
  for (let i = 0; i < n; i += 1) assert.equal(corners.at(...p(i)), i);
  for (let i = n - 1; i >= 0; i -= 1) assert.equal(corners.at(...p(i)), i);
  const [x, y, z] = p(5);
  const next = corners.at(x, y, z + Number.EPSILON * 4);
  assert.equal(next, n, 'a point one step away is a corner of its own');
  assert.equal(corners.points.length, 3 * (n + 1));
  assert.deepEqual(corners.points.slice(15, 18), p(5));
});

it('takes 0 and -0 for one coordinate', () => {
  const corners = vertexIndex();
  assert.equal(corners.at(0, -0, 1), 0);
  assert.equal(corners.at(-0, 0, 1), 0);
  assert.equal(corners.at(0, 0, -1), 1);
});
