// The outside programs the export tests hand their files to (installed by tools/install-deps.sh);
// a test whose program is missing on this machine is skipped with its name.
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after } from 'node:test';

export const missing = (cmd) => (spawnSync('sh', ['-c', `command -v ${cmd}`]).status === 0 ? false : `${cmd} is not installed`);

export const run = (cmd, args) => execFileSync(cmd, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });

export function scratch(prefix) {
  const dir = mkdtempSync(path.join(tmpdir(), prefix));
  after(() => rmSync(dir, { recursive: true, force: true }));
  return (name) => path.join(dir, name);
}

// admesh's report, read without letting it repair anything.
export function admesh(file) {
  const text = run('admesh', [file]);
  const count = (label) => Number(new RegExp(`${label}\\s*:\\s*(\\d+)`).exec(text)[1]);
  const range = (axis) => {
    const m = new RegExp(`Min ${axis}\\s*=\\s*(-?[\\d.]+), Max ${axis}\\s*=\\s*(-?[\\d.]+)`).exec(text);
    return [Number(m[1]), Number(m[2])];
  };
  return {
    repairs: Object.fromEntries(['Degenerate facets', 'Edges fixed', 'Facets removed', 'Facets added', 'Facets reversed', 'Backwards edges']
      .map((l) => [l, count(l)])),
    disconnected: count('Total disconnected facets'),
    pieces: count('Number of parts'),
    box: [range('X'), range('Y'), range('Z')],
  };
}
