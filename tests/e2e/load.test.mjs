// Load through varnok-invoke, one process for each test: twenty builds at once to every product's
// build command, and twenty Maker exports in a row of a 1280-pixel lego plate. Every call must be
// answered, a storm must leave each job slot free, and the process's memory must come back to
// the level it held before the load.
//
// The memory is read from /proc (VmRSS) of the one `--steps -` process: it prints each answer as
// it settles and keeps nothing of it, so that no answer (an export's is 5 MB of JSON) counts as
// the program's memory.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { InvokeSession, connection, isolatedHome, jobId, makerPicture, timetableRequest } from "./invoke.mjs";

const MiB = 1024 * 1024;
const project = "11111111-2222-4333-8444-555555555555";

// The settings of a process whose memory is measured. Under AddressSanitizer freed blocks wait in
// a quarantine of up to 256 MB before they can be used again, which would read as growth: the
// quarantine is turned off. The script engine collects garbage once its heap has about doubled,
// and on a machine with many gigabytes of memory an export's leftovers (the picture and font
// copies handed to each call) pile up for several calls first; told the machine has 200 MB, it
// collects every call or two, so the level follows what the program keeps rather than when the
// collector last ran. A build without the sanitizers ignores ASAN_OPTIONS.
function measuredEnv(env) {
  return {
    ...env,
    ASAN_OPTIONS: [env.ASAN_OPTIONS, "quarantine_size_mb=0"].filter(Boolean).join(":"),
    JSC_forceRAMSize: "200000000",
  };
}

// A level may exceed its reference by 10 % and this much: the allocator's own bookkeeping and the
// pages a burst of threads touched move the resident size by a few megabytes either way.
const SLACK = 32 * MiB;
const bound = (reference) => reference * 1.1 + SLACK;
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const mb = (bytes) => `${(bytes / MiB).toFixed(1)} MB`;

const keychainPicture = makerPicture(120);
const glyphs = [{ name: "■", regions: [{ outer: [[-3, -3], [3, -3], [3, 3], [-3, 3]], holes: [] }] }];
const keycapParameters = { mode: "noi", height: 0.8, bed: 256, gap: 3, baseColor: "#e8784c", textColor: "#fff5e7" };

// Every product's build command, the job slot it takes and that slot's busy answer, and a request
// of its own for each variant number (0 is the reference request). A Maker or timetable build
// answers a preview message (bytes), the others JSON. Keycaps, charms and character products
// share one slot.
const products = [
  {
    command: "build_local_maker",
    slot: "maker",
    busy: "Bộ dựng Maker đang bận.",
    built: "bytes",
    args: (v, job) => ({
      connection,
      request: { mode: "keychain", values: { size: 40 + v }, image: keychainPicture },
      projectId: project,
      jobId: job,
    }),
  },
  {
    command: "build_local_timetable",
    slot: "timetable",
    busy: "Bộ dựng thời khóa biểu đang bận.",
    built: "bytes",
    args: (v, job) => ({ connection, request: timetableRequest(`LỚP ${5 + v}A`), projectId: project, jobId: job }),
  },
  {
    command: "build_local_text",
    slot: "text",
    busy: "Bộ dựng sản phẩm chữ đang bận.",
    built: "ok",
    args: (v, job) => ({
      connection,
      request: { parameters: { chu: `Xin chào ${v}`, font: "Anton" }, revision: 1 },
      projectId: project,
      jobId: job,
    }),
  },
  {
    command: "build_local_character_product",
    slot: "keycaps",
    busy: "Bộ dựng ký tự đang bận.",
    built: "ok",
    args: (v, job) => ({
      connection: { url: "", token: "" },
      product: "keycap",
      request: { text: `AB${v}`, font: "BeVietnamProBold", fontData: "", size: 8, ...keycapParameters },
      jobId: job,
    }),
  },
  {
    command: "build_local_keycaps",
    slot: "keycaps",
    busy: "Bộ dựng ký tự đang bận.",
    built: "ok",
    args: (v, job) => ({ input: { parameters: { ...keycapParameters, height: 0.8 + v / 100 }, glyphs }, jobId: job }),
  },
  {
    command: "build_local_charms",
    slot: "keycaps",
    busy: "Bộ dựng ký tự đang bận.",
    built: "ok",
    args: (v, job) => ({ input: { parameters: { ...keycapParameters, size: 10 + v / 10 }, glyphs }, jobId: job }),
  },
];

describe("load", () => {
  let home;
  before(() => {
    home = isolatedHome("load");
  });
  after(() => home?.remove());

  // Runs `body` with a session of its own, which then ends by itself (a sanitizer report would
  // show in its exit status); a test that fails on the way kills it.
  async function withSession(body) {
    const session = new InvokeSession({ env: measuredEnv(home.env), scratch: home.scratch });
    try {
      await body(session);
      const result = await session.close();
      assert.equal(result.code, 0, `varnok-invoke --steps - ended with ${result.code ?? result.signal}: ${result.stderr}`);
    } finally {
      session.child.kill("SIGKILL");
    }
  }

  test("twenty builds at once to each product's command are all answered and leave the slots free", { timeout: 600000 }, (t) =>
    withSession(async (session) => {
      let n = 0;
      const build = (product, variant) => session.call(product.command, product.args(variant, jobId(n++)));
      const expectBuilt = (product, answer, when) =>
        assert.equal(answer.kind, product.built, `${product.command} ${when}: ${answer.kind} ${answer.text.slice(0, 300)}`);
      const oneByOne = async (variant, when) => {
        for (const product of products) expectBuilt(product, await build(product, variant), when);
      };
      // "built", "busy" (the slot's own sentence), or the answer itself when it is neither.
      const outcome = (product, answer) => {
        if (answer.kind === product.built) return "built";
        if (answer.kind === "rejected" && JSON.parse(answer.text) === product.busy) return "busy";
        return `${product.command}: ${answer.kind} ${answer.text.slice(0, 200)}`;
      };

      // The level before and the level after are both read right after the reference requests
      // were built once more, following other builds, so that each feature holds a build of the
      // same size in its cache. Before that, one round loads the scripts, fonts and packs, and
      // one round of builds at once in every slot takes the memory to what parallel builds
      // touch: the pool threads' allocator caches stay with their threads.
      await oneByOne(0, "in the warm-up");
      const warmUp = await Promise.all(products.map((product) => build(product, -1)));
      for (const [i, product] of products.entries())
        assert.match(outcome(product, warmUp[i]), /^(built|busy)$/, "in the parallel warm-up");
      await oneByOne(0, "in the warm-up");
      const levelBefore = session.rss();

      // Every request new, so that a call that claims a slot builds for real and holds it.
      const storm = [];
      for (const product of products)
        for (let i = 1; i <= 20; i++) storm.push(build(product, i).then((answer) => ({ product, answer })));
      const answers = await Promise.all(storm);
      const levelAfterStorm = session.rss();

      const unexpected = [];
      const tally = {};
      const builtInSlot = {};
      for (const { product, answer } of answers) {
        const what = outcome(product, answer);
        if (what !== "built" && what !== "busy") unexpected.push(what);
        tally[product.command] ??= { built: 0, busy: 0 };
        tally[product.command][what === "built" ? "built" : "busy"] += 1;
        if (what === "built") builtInSlot[product.slot] = true;
      }
      assert.deepEqual(unexpected, [], "every call answers its build or its slot's busy sentence");
      assert.equal(answers.length, 20 * products.length);
      // The slots were free when the storm began, so whichever call claimed one first built.
      assert.deepEqual(Object.keys(builtInSlot).sort(), [...new Set(products.map((p) => p.slot))].sort(), "a slot built nothing in the storm");

      // Free afterwards: one more build of each command, one at a time, is built.
      await oneByOne(0, "after the storm");
      const levelAfter = session.rss();
      t.diagnostic(`calls ${answers.length}: ${JSON.stringify(tally)}`);
      t.diagnostic(`memory before ${mb(levelBefore)}, after the storm ${mb(levelAfterStorm)}, after the last builds ${mb(levelAfter)}`);
      assert.ok(levelAfter <= bound(levelBefore), `memory ${mb(levelAfter)} after the storm, ${mb(levelBefore)} before it`);
    }));

  test("twenty exports in a row of a 1280-pixel lego plate keep the memory bounded", { timeout: 900000 }, (t) =>
    withSession(async (session) => {
      const built = await session.call("build_local_maker", {
        connection,
        request: { mode: "lego", values: { res: "1280" }, image: makerPicture(1280) },
        projectId: project,
        jobId: jobId(1),
      });
      assert.equal(built.kind, "bytes", `the lego plate did not build: ${built.text.slice(0, 300)}`);

      const levels = [];
      for (let i = 0; i < 20; i++) {
        const exported = await session.call("export_local_maker", {
          connection,
          projectId: project,
          jobId: jobId(100 + i),
          snapshotKey: jobId(1),
          format: "3mf",
        });
        // A 3MF is a ZIP package: its first bytes are "PK".
        assert.ok(exported.kind === "ok" && exported.text.startsWith("[80,75,"), `export ${i + 1}: ${exported.kind} ${exported.text.slice(0, 300)}`);
        levels.push(session.rss());
      }
      // The first export loads the Maker script and its core. Each level is read at whatever
      // moment the collector last ran, a few tens of megabytes either way: the middle of exports
      // 2 to 6 is the reference, the middle of the last ten must stay within its bound.
      const reference = median(levels.slice(1, 6));
      const late = median(levels.slice(10));
      t.diagnostic(`memory after each export: ${levels.map((l) => (l / MiB).toFixed(0)).join(" ")} MB`);
      t.diagnostic(`reference ${mb(reference)}, the last ten ${mb(late)} (middle values)`);
      assert.ok(late <= bound(reference), `memory ${mb(late)} in the last ten exports, ${mb(reference)} after the first ones`);
    }));
});
