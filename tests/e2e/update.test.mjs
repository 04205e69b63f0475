// Self-update end to end: the real application, started from a copy of the executable in a
// temporary folder, checks a release channel on loopback (HTTPS with a test authority), refuses
// packages whose signature does not hold, and installs a good one, then restarts into it. The
// stand-in package is a small script that writes down its version and arguments when it runs.
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { startApp, varnokBinary, waitUntil } from "./harness.mjs";
import { MANIFEST_PATH, makeMinisignKey, makeTls, sign, startReleaseServer } from "./releaseChannel.mjs";

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
const CHECK_FAILED = "Không kiểm tra được cập nhật. Kiểm tra kết nối mạng rồi thử lại.";
const INSTALL_FAILED = "Không hoàn tất cập nhật. Gói tải phải có chữ ký hợp lệ; bạn có thể kiểm tra và thử lại.";
const NEW_PROGRAM = '#!/bin/sh\nprintf "0.2.0 %s\\n" "$*" > "$VARNOK_UPDATE_MARKER"\n';

const sha256 = (file) => createHash("sha256").update(readFileSync(file)).digest("hex");

describe("self-update", { timeout: 600000 }, () => {
  let dir, tls, key, other, server, app, installed, original, marker;
  const find = async (selector) => (await app.request("POST", "/element", { using: "css selector", value: selector }))[ELEMENT];
  const click = async (selector) => app.request("POST", `/element/${await find(selector)}/click`, {});
  const clickButton = (label) => app.clickButton("#settings-panel-updates", label);
  const panelState = () =>
    app.execute(`const p = document.querySelector('#settings-panel-updates');
      return { status: p.querySelector('.update-status').textContent, alert: p.querySelector('.update-panel [role="alert"]')?.textContent ?? "",
               notes: p.querySelector('.update-notes')?.textContent ?? null, busy: p.querySelector('.update-panel button').disabled,
               banner: document.querySelector('.update-banner')?.textContent ?? "" };`);
  const waitPanel = (predicate, timeout = 20000) =>
    app.waitFor(
      `const p = document.querySelector('#settings-panel-updates');
       const s = { status: p.querySelector('.update-status').textContent, alert: p.querySelector('.update-panel [role="alert"]')?.textContent ?? "",
                   busy: p.querySelector('.update-panel button').disabled };
       return (${predicate})(s);`,
      { timeout, message: `the update panel to show ${predicate}` },
    );
  const manifestAsks = () => server.requests.filter((r) => r === MANIFEST_PATH).length;
  const downloads = () => server.requests.filter((r) => r === "/pkg/varnok").length;

  // Serves version 0.2.0: `program` as the package, with a signature of `signedProgram` by `signer`.
  function publish({ program = NEW_PROGRAM, signedProgram = program, signer = key, comment = "timestamp:1738396800\tversion:0.2.0" } = {}) {
    const file = path.join(dir, "package");
    writeFileSync(file, signedProgram);
    const manifest = {
      version: "0.2.0",
      notes: "Sửa lỗi xuất 3MF\nThêm mẫu móc khóa",
      pub_date: "2025-02-01T08:00:00Z",
      platforms: { "linux-x86_64": { url: server.url("/pkg/varnok"), signature: sign(signer, file, comment) } },
    };
    server.routes.set(MANIFEST_PATH, { body: JSON.stringify(manifest), headers: { "content-type": "application/json" } });
    server.routes.set("/pkg/varnok", { body: program });
  }

  // A check has ended once the channel was asked again and the panel is idle.
  async function checkAgain() {
    const asked = manifestAsks();
    await clickButton("Kiểm tra cập nhật");
    await waitUntil(() => manifestAsks() > asked, { message: "the release channel to be asked again" });
    await waitPanel("(s) => !s.busy");
  }

  function expectInstalledUnchanged() {
    assert.equal(sha256(installed), original);
    assert.deepEqual(readdirSync(path.dirname(installed)), ["varnok"]);
  }

  before(async () => {
    dir = mkdtempSync(path.join(tmpdir(), "varnok-update-"));
    tls = makeTls(dir);
    key = makeMinisignKey(dir, "release");
    other = makeMinisignKey(dir, "other");
    server = await startReleaseServer(tls);
    mkdirSync(path.join(dir, "app"));
    installed = path.join(dir, "app", "varnok");
    copyFileSync(varnokBinary, installed);
    chmodSync(installed, 0o755);
    original = sha256(installed);
    marker = path.join(dir, "restarted.txt");
    // A flipped byte in the served package: found at start, refused at install.
    publish({ program: NEW_PROGRAM.replace("0.2.0", "0.2.1"), signedProgram: NEW_PROGRAM });
    app = await startApp({
      binary: installed,
      env: {
        VARNOK_UPDATER_ENDPOINT: server.url(MANIFEST_PATH),
        VARNOK_UPDATER_CA: tls.ca,
        VARNOK_UPDATER_PUBKEY: key.configured,
        VARNOK_UPDATE_MARKER: marker,
      },
    });
  });
  after(async () => {
    await app?.close();
    await server?.close();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  it("checks the channel at start and shows the release in the panel and the banner", async () => {
    await click('button[aria-label="Cài đặt"]');
    // The banner of the release found at start pushes the page down as it comes: a tab clicked
    // meanwhile can take the click meant for the one below it.
    await app.waitFor("return document.querySelector('.update-banner')?.textContent === 'Có bản mới 0.2.0';", { message: "the update banner" });
    await click("#settings-tab-updates");
    await app.waitFor("return document.querySelector('#settings-tab-updates')?.getAttribute('aria-selected') === 'true';", { message: "the updates tab chosen" });
    await waitPanel("(s) => s.status === 'Có bản mới: 0.2.0'");
    const state = await panelState();
    assert.equal(state.notes, "Sửa lỗi xuất 3MF\nThêm mẫu móc khóa");
    assert.equal(state.banner, "Có bản mới 0.2.0");
    assert.equal(await app.execute("return document.querySelector('#settings-panel-updates .update-panel p').textContent;"), "Phiên bản hiện tại: 0.1.3");
    assert.ok(server.requests.includes(MANIFEST_PATH));
  });

  it("refuses a package whose signature does not hold, and leaves the program as it was", async () => {
    const cases = [
      ["a flipped byte", { program: NEW_PROGRAM.replace("0.2.0", "0.2.1"), signedProgram: NEW_PROGRAM }],
      ["a signature by another key", { signer: other }],
      ["a trusted comment without a version", { comment: "timestamp:1738396800\tfile:varnok" }],
      ["a trusted comment with another version", { comment: "timestamp:1738396800\tversion:0.1.9" }],
    ];
    for (const [what, release] of cases) {
      publish(release);
      const before = downloads();
      await checkAgain();
      assert.equal((await panelState()).status, "Có bản mới: 0.2.0", what);
      await click("#settings-panel-updates .check-field input");
      await clickButton("Tải và cập nhật");
      await waitUntil(() => downloads() > before, { message: `${what}: the package download` });
      await waitPanel(`(s) => s.alert === ${JSON.stringify(INSTALL_FAILED)} && !s.busy`);
      assert.equal(await app.execute("return document.querySelector('.update-install-dialog').open;"), false, what);
      assert.equal(downloads(), before + 1, `${what}: the package was fetched, then refused`);
      expectInstalledUnchanged();
      assert.equal(existsSync(marker), false, what);
    }
  });

  it("reports a channel it cannot read, and a release that is not newer", async () => {
    const answers = [
      ["a manifest that is not JSON", { body: "<html>release</html>" }],
      ["a missing manifest", { status: 404, body: "gone" }],
      ["a version that does not parse", { body: JSON.stringify({ version: "0.2", platforms: {} }) }],
    ];
    for (const [what, answer] of answers) {
      server.routes.set(MANIFEST_PATH, answer);
      await checkAgain();
      const state = await panelState();
      assert.deepEqual([state.status, state.alert, state.notes], ["", CHECK_FAILED, null], what);
      assert.equal(state.banner, "Có bản mới 0.2.0", `${what}: the banner keeps the last found version`);
    }
    server.routes.set(MANIFEST_PATH, { status: 204, body: "" });
    await checkAgain();
    assert.equal((await panelState()).status, "Bạn đang dùng phiên bản mới nhất.");
    assert.equal((await panelState()).banner, "");
  });

  it("gives up a check after 15 seconds", async () => {
    server.routes.set(MANIFEST_PATH, { hang: true });
    const asked = manifestAsks();
    await clickButton("Kiểm tra cập nhật");
    await waitUntil(() => manifestAsks() > asked, { message: "the release channel to be asked" });
    await waitPanel(`(s) => s.alert === ${JSON.stringify(CHECK_FAILED)} && !s.busy`, 30000);
  });

  it("installs a good release over the installed program and restarts into it", async () => {
    publish();
    await checkAgain();
    await click("#settings-panel-updates .check-field input");
    await clickButton("Tải và cập nhật");
    // The shell's redirection creates the marker before the line is written into it.
    await waitUntil(() => existsSync(marker) && readFileSync(marker, "utf8").endsWith("\n"), {
      timeout: 30000,
      message: "the restarted program to run",
    });
    assert.match(readFileSync(marker, "utf8"), /^0\.2\.0 .*--automation/);
    assert.equal(readFileSync(installed, "utf8"), NEW_PROGRAM);
    assert.deepEqual(readdirSync(path.dirname(installed)), ["varnok"]);
  });
});
