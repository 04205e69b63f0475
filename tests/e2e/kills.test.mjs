// varnok-invoke killed with SIGKILL at random moments while it saves: a Maker, a text and a
// timetable export through save_artifact_binary (the page's save command, its folder answered by
// the scripted dialog) and a design through checkpoint_design. After every kill each file is
// whole, its previous version or its new one, each folder holds at most the killed writer's
// temporary file, and the next save into that folder leaves none.
//
// Half the kills fall anywhere in the time a whole run takes (start, dialog, sweep, write,
// rename, exit); the other half come a random moment after the temporary file has appeared,
// inside the time a write of that size takes, so that many land while it is being written. The
// moments come from a seeded generator: VARNOK_KILL_SEED repeats a failed run's schedule (the
// seed is printed when it fails; the kill still lands a little differently every time).
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, readdirSync, watch, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { isDeepStrictEqual } from "node:util";
import { seededRandom } from "../../tools/test-picture.mjs";
import {
  appFolder,
  connection,
  isolatedHome,
  jobId,
  makerPicture,
  runSteps,
  spawnInvoke,
  timetableRequest,
  within,
} from "./invoke.mjs";

// Kills to land; a round whose save ended before its kill does not count, and the rounds stop at
// three times this many whatever the count.
const KILLS = 100;
const project = "11111111-2222-4333-8444-555555555555";
const designId = "67e55044-10b1-426f-9247-bb680e5fe0c8";
const tempName = /^\.kvr-write-[A-Za-z0-9]{6}\.tmp$/;
const RUN_LIMIT_MS = 60000;

// A Maker design as the studio checkpoints it, its picture carried in the document: about 3 MB,
// every byte of it telling the revision.
function designRecord(revision) {
  const picture = Buffer.alloc(2_250_000);
  for (let i = 0; i < picture.length; i++) picture[i] = (i * 31 + revision * 7) & 0xff;
  return {
    kind: "maker",
    id: designId,
    revision,
    name: "Móc khóa",
    updatedAt: `2024-05-01T08:${String(revision % 60).padStart(2, "0")}:00Z`,
    document: { schemaVersion: 1, id: designId, revision, mode: "lego", picture: picture.toString("base64") },
  };
}

const bytesOf = (answer, what) => {
  assert.ok(Array.isArray(answer.json), `${what}: ${JSON.stringify(answer).slice(0, 300)}`);
  return Buffer.from(answer.json);
};

// Two versions of each export, as a user makes them one after the other: built and exported
// through the real programs, one varnok-invoke run per product, side by side.
async function makeExports(home) {
  const image = makerPicture(256);
  const maker = (size, n) => [
    {
      call: "build_local_maker",
      args: { connection, request: { mode: "lego", values: { size }, image }, projectId: project, jobId: jobId(n) },
      rawOut: path.join(home.scratch, `maker-${n}.kvrm`),
    },
    { call: "export_local_maker", args: { connection, projectId: project, jobId: jobId(n + 1), snapshotKey: jobId(n), format: "3mf" } },
  ];
  const text = (chu, n) => [
    {
      call: "build_local_text",
      args: { connection, request: { parameters: { chu, font: "Anton" }, revision: 1 }, projectId: project, jobId: jobId(n) },
    },
    { call: "export_local_text", args: { connection, projectId: project, jobId: jobId(n), format: "stl" } },
  ];
  const timetable = (title, n) => [
    {
      call: "build_local_timetable",
      args: { connection, request: timetableRequest(title), projectId: project, jobId: jobId(n) },
      rawOut: path.join(home.scratch, `timetable-${n}.kvrt`),
    },
    { call: "export_local_timetable", args: { connection, projectId: project, jobId: jobId(n) } },
  ];
  const run = (steps) => runSteps(steps, { env: home.env, scratch: home.scratch });
  const [m, x, t] = await Promise.all([
    run([...maker(80, 1), ...maker(70, 3)]),
    run([...text("Trường Tiểu học Nguyễn Du", 1), ...text("Trường Tiểu học Nguyễn Trãi", 2)]),
    run([...timetable("LỚP 5A", 1), ...timetable("LỚP 5B", 2)]),
  ]);
  return {
    maker: [bytesOf(m[1], "Maker export"), bytesOf(m[3], "second Maker export")],
    text: [bytesOf(x[1], "text export"), bytesOf(x[3], "second text export")],
    timetable: [bytesOf(t[1], "timetable export"), bytesOf(t[3], "second timetable export")],
  };
}

let home;
before(() => {
  home = isolatedHome("kills");
});
after(() => home?.remove());

test("saves killed at random moments leave every file whole and no temporary file after the next save", { timeout: 900000 }, async (t) => {
  const exportsMade = await makeExports(home);
  const designs = path.join(home.data, appFolder, "designs");

  // Each case: its folder and file, the version it moves to from a given one, how to save a
  // version, and which version a file's content is (-1 when it is none of them: torn).
  const exportCase = (name, file, versions) => {
    const folder = path.join(home.root, "exports", name);
    mkdirSync(folder, { recursive: true });
    const target = path.join(folder, file);
    const dialog = path.join(home.scratch, `${name}.dialog`);
    writeFileSync(dialog, `${target}\n`);
    const bodies = versions.map((bytes, v) => {
      const body = path.join(home.scratch, `${name}-${v}.bin`);
      writeFileSync(body, bytes);
      return body;
    });
    const header = `x-artifact-name:${Buffer.from(file).toString("base64")}`;
    return {
      name: `${name} export`,
      folder,
      file,
      size: Math.max(...versions.map((b) => b.length)),
      next: (v) => 1 - v,
      argv: (v) => ["save_artifact_binary", "--body", bodies[v], "--header", header, "--dialog-script", dialog],
      answer: JSON.stringify(target),
      versionOf: (content) => versions.findIndex((bytes) => bytes.equals(content)),
    };
  };
  const cases = [
    exportCase("maker", "moc-khoa-lego.3mf", exportsMade.maker),
    exportCase("text", "bang-ten.stl", exportsMade.text),
    exportCase("timetable", "thoi-khoa-bieu.3mf", exportsMade.timetable),
    {
      name: "design checkpoint",
      folder: designs,
      file: `maker-${designId}.json`,
      size: JSON.stringify(designRecord(1)).length,
      next: (revision) => revision + 1,
      argv: (revision) => {
        const args = path.join(home.scratch, "checkpoint.json");
        writeFileSync(args, JSON.stringify({ record: designRecord(revision) }));
        return ["checkpoint_design", `@${args}`];
      },
      answer: "null",
      versionOf: (content) => {
        let stored;
        try {
          stored = JSON.parse(content.toString("utf8"));
        } catch {
          return -1;
        }
        // Stored with its keys sorted: compared as values, not as text.
        const revision = stored?.revision;
        return Number.isInteger(revision) && isDeepStrictEqual(stored, designRecord(revision)) ? revision : -1;
      },
    },
  ];
  for (const c of cases) c.target = path.join(c.folder, c.file);

  const seed = Number(process.env.VARNOK_KILL_SEED ?? Math.floor(Math.random() * 2 ** 32));
  const random = seededRandom(seed);
  const figures = { rounds: 0, kills: 0, finishedFirst: 0, newAfterKill: 0, oldAfterKill: 0, cleanedByNextSave: 0 };
  const leftovers = new Set(); // the temporary files killed writers left, each seen once

  // Runs one save; `kill(child)` may stop it. A run that was not killed must have saved.
  async function save(c, version, where, { kill } = {}) {
    const started = performance.now();
    const run = spawnInvoke(c.argv(version), { env: home.env });
    const stop = kill?.(run.child);
    let done;
    try {
      done = await within(run.exited, RUN_LIMIT_MS, `${c.name} save ${where}`);
    } finally {
      stop?.();
      run.child.kill("SIGKILL");
    }
    if (done.signal !== "SIGKILL") {
      assert.equal(done.code, 0, `${c.name} save ${where} ended with ${done.code ?? done.signal}: ${done.stderr}`);
      assert.equal(done.stdout.trim(), c.answer, `${c.name} save ${where} answered`);
    }
    return { killed: done.signal === "SIGKILL", ms: performance.now() - started };
  }

  // The folder's names: only the file itself and temporary files.
  function temporariesIn(c, where) {
    const names = readdirSync(c.folder);
    const strays = names.filter((name) => name !== c.file && !tempName.test(name));
    assert.deepEqual(strays, [], `${c.folder} ${where}`);
    return names.filter((name) => tempName.test(name));
  }

  // Which version the file holds; fails when it is none of the two it may be.
  function versionOnDisk(c, allowed, where) {
    const content = readFileSync(c.target);
    const version = c.versionOf(content);
    assert.ok(allowed.includes(version), `torn ${c.name} ${where}: ${content.length} bytes, neither version ${allowed.join(" nor ")}`);
    return version;
  }

  // Two whole saves each first: the second puts the previous version in place and tells how long
  // a whole run and a write of this size take (from the temporary file's appearance to the rename).
  const current = new Map();
  for (const c of cases) {
    const first = c.next(0);
    await save(c, first, "before the kills");
    let appeared;
    let renamed;
    const watcher = watch(c.folder, (_, name) => {
      if (tempName.test(name ?? "")) appeared ??= performance.now();
      else if (name === c.file && appeared !== undefined) renamed ??= performance.now();
    });
    const { ms } = await save(c, c.next(first), "before the kills").finally(() => watcher.close());
    c.wholeMs = ms;
    c.writeMs = Math.max(2, appeared !== undefined && renamed !== undefined ? renamed - appeared : 0);
    current.set(c, c.next(first));
    assert.deepEqual(temporariesIn(c, "after whole saves"), []);
    versionOnDisk(c, [current.get(c)], "after whole saves");
  }

  try {
    for (let round = 0; figures.kills < KILLS && round < 3 * KILLS; round++) {
      const c = cases[round % cases.length];
      const whileWriting = random() < 0.5;
      const delay = random() * (whileWriting ? c.writeMs * 1.5 : c.wholeMs * 1.2);
      const where = `in round ${round} (${whileWriting ? "while writing" : "anywhere"}, ${delay.toFixed(1)} ms)`;
      const from = current.get(c);
      const to = c.next(from);
      const kill = (child) => {
        let timer;
        let watcher;
        const fire = () => (timer = setTimeout(() => child.kill("SIGKILL"), delay));
        if (whileWriting) {
          watcher = watch(c.folder, (_, name) => {
            if (timer === undefined && tempName.test(name ?? "")) fire();
          });
        } else {
          fire();
        }
        return () => {
          clearTimeout(timer);
          watcher?.close();
        };
      };
      const { killed } = await save(c, to, where, { kill });
      figures.rounds++;
      if (killed) figures.kills++;
      else figures.finishedFirst++;

      // The file saved is whole, old or new; every other file is as it was. A save that ran to
      // its end took any earlier leftover with it; a killed one leaves at most its own.
      const now = versionOnDisk(c, killed ? [from, to] : [to], where);
      if (killed) figures[now === to ? "newAfterKill" : "oldAfterKill"]++;
      current.set(c, now);
      for (const other of cases) if (other !== c) versionOnDisk(other, [current.get(other)], where);
      for (const other of cases) assert.ok(temporariesIn(other, where).length <= 1, `${other.folder} holds more than one temporary file ${where}`);
      const left = temporariesIn(c, where);
      if (!killed) assert.deepEqual(left, [], `a temporary file stayed in ${c.folder} after a whole save ${where}`);
      for (const name of left) leftovers.add(`${c.folder}/${name}`);

      // Half the leftovers meet a whole save at once; the others wait for the folder's next
      // round, whose own save may be killed too.
      if (left.length && random() < 0.5) {
        const next = c.next(now);
        await save(c, next, `after the kill ${where}`);
        assert.deepEqual(temporariesIn(c, `after the save that followed the kill ${where}`), []);
        versionOnDisk(c, [next], `after the save that followed the kill ${where}`);
        current.set(c, next);
        figures.cleanedByNextSave++;
      }
    }

    // A last whole save into every folder leaves no temporary file anywhere.
    for (const c of cases) {
      const next = c.next(current.get(c));
      await save(c, next, "at the end");
      assert.deepEqual(temporariesIn(c, "after the last save"), []);
      versionOnDisk(c, [next], "after the last save");
      current.set(c, next);
    }
  } catch (e) {
    console.error(`kills failed with seed ${seed}: VARNOK_KILL_SEED=${seed} repeats the schedule`);
    throw e;
  }

  // The designs still list: the one design, at its last revision.
  const listed = spawnInvoke(["list_designs"], { env: home.env });
  const done = await within(listed.exited, RUN_LIMIT_MS, "list_designs");
  assert.equal(done.code, 0, done.stderr);
  assert.deepEqual(JSON.parse(done.stdout).map((d) => [d.id, d.revision]), [[designId, current.get(cases[3])]]);

  t.diagnostic(`seed ${seed}: ${JSON.stringify({ ...figures, leftovers: leftovers.size })}; torn 0`);
  t.diagnostic(
    cases.map((c) => `${c.name}: ${(c.size / 1e6).toFixed(2)} MB, whole run ${c.wholeMs.toFixed(0)} ms, write ${c.writeMs.toFixed(1)} ms`).join("; "),
  );
});
