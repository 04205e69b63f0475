import { readFileSync } from "node:fs";
import { beforeEach, describe, expect, it, vi } from "vitest";

const invoke = vi.fn();
vi.mock("../shell/native.js", () => ({ invoke: (...args) => invoke(...args) }));
const { buildLocalMaker, cancelLocalMaker, exportLocalMaker, isNativeMakerRequest, releaseLocalMaker, PREVIEW_NOT_READY } =
  await import("./makerBridge.js");

const cases = JSON.parse(readFileSync(new URL("../../tests/fixtures/maker_preview/cases.json", import.meta.url), "utf8"));
const withPicture = cases.find((c) => !c.knownPreview && c.answer.parts.length > 0);
const withoutPicture = cases.find((c) => c.knownPreview);
const bufferOf = (c) => {
  const bytes = Buffer.from(c.message, "base64");
  const out = new ArrayBuffer(bytes.length);
  new Uint8Array(out).set(bytes);
  return out;
};
const sent = () => invoke.mock.calls.at(-1);

const A = { url: "https://a.example", token: "t1" };
let project = 0;
let id;
beforeEach(() => {
  invoke.mockReset();
  id = `p${++project}`; // a project of its own per test: the kept preview is module-wide
});

describe("Maker build and its kept preview", () => {
  it("sends no known preview at first, then the hash, and fills in the kept picture", async () => {
    invoke.mockResolvedValueOnce(bufferOf(withPicture));
    const first = await buildLocalMaker(A, { mode: "dia" }, id, "j1");
    expect(sent()).toEqual(["build_local_maker", { connection: A, request: { mode: "dia" }, projectId: id, jobId: "j1", knownPreview: null }]);
    expect(first.preview).toEqual(withPicture.answer.preview);

    invoke.mockResolvedValueOnce(bufferOf(withoutPicture));
    const second = await buildLocalMaker({ ...A }, { mode: "dia" }, id, "j2");
    expect(sent()[1].knownPreview).toBe(withPicture.previewHash);
    expect(second.preview).toBe(first.preview);
  });

  it.each([
    ["another project", (c) => [c, "other"]],
    ["another token", (c) => [{ ...c, token: "t2" }, null]],
    ["another address", (c) => [{ ...c, url: "https://b.example" }, null]],
  ])("knows no preview for %s", async (_name, change) => {
    invoke.mockResolvedValueOnce(bufferOf(withPicture));
    await buildLocalMaker(A, {}, id, "j1");
    const [connection, other] = change(A);
    invoke.mockResolvedValueOnce(bufferOf(withoutPicture));
    await expect(buildLocalMaker(connection, {}, other ?? id, "j2")).rejects.toThrow(PREVIEW_NOT_READY);
    expect(sent()[1].knownPreview).toBeNull();
  });

  it("forgets the picture when the project is released", async () => {
    invoke.mockResolvedValueOnce(bufferOf(withPicture));
    await buildLocalMaker(A, {}, id, "j1");
    invoke.mockResolvedValueOnce(true);
    await releaseLocalMaker(A, id);
    expect(sent()).toEqual(["release_local_maker", { connection: A, projectId: id }]);
    invoke.mockResolvedValueOnce(bufferOf(withoutPicture));
    await expect(buildLocalMaker(A, {}, id, "j2")).rejects.toThrow(PREVIEW_NOT_READY);
  });

  it("passes an answer that is no message on, and a rejection unchanged", async () => {
    invoke.mockResolvedValueOnce({ status: "queued" });
    expect(await buildLocalMaker(A, {}, id, "j")).toEqual({ status: "queued" });
    invoke.mockRejectedValueOnce("Đã hủy dựng Maker.");
    await expect(buildLocalMaker(A, {}, id, "j")).rejects.toBe("Đã hủy dựng Maker.");
  });
});

describe("the other Maker commands", () => {
  it("exports as bytes and cancels by job", async () => {
    invoke.mockResolvedValueOnce([80, 75, 3, 4]);
    expect(await exportLocalMaker(A, id, "snap", "j", "3mf")).toEqual(new Uint8Array([80, 75, 3, 4]));
    expect(sent()).toEqual(["export_local_maker", { connection: A, projectId: id, snapshotKey: "snap", jobId: "j", format: "3mf" }]);
    invoke.mockResolvedValueOnce(true);
    await cancelLocalMaker("j");
    expect(sent()).toEqual(["cancel_local_maker", { jobId: "j" }]);
  });

  it.each([
    [{ mode: "keychain" }, true],
    [{ mode: "toString" }, false],
    [{ mode: "nope" }, false],
    [{}, false],
    [null, false],
  ])("isNativeMakerRequest(%j) is %s", (request, expected) => {
    expect(isNativeMakerRequest(request)).toBe(expected);
  });
});
