import { readFileSync } from "node:fs";
import { beforeEach, describe, expect, it, vi } from "vitest";

const invoke = vi.fn();
vi.mock("../shell/native.js", () => ({ invoke: (...args) => invoke(...args), invokeJson: (name, body) => invoke(name, JSON.parse(new TextDecoder().decode(body))) }));
const { buildArgumentsBody, buildLocalMaker, cancelLocalMaker, exportLocalMaker, isNativeMakerRequest, releaseLocalMaker, PREVIEW_NOT_READY } =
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

describe("the build's arguments as bytes", () => {
  const picture = (rgba, more = {}) => ({ width: 2, height: 1, rgba, ...more });
  const args = (image, more = {}) => ({
    connection: A,
    request: { mode: "keychain", values: { size: 40 }, image, edits: [], ...more },
    projectId: "p",
    jobId: "j",
    knownPreview: null,
  });
  // In order, so that each step finds the picture the step before kept.
  const steps = [
    ["a first picture", args(picture("AAAA"))],
    ["another value, the same picture", { ...args(picture("AAAA")), jobId: "k" }],
    ["the same object again", args(picture("AAAA"))],
    ["new pixels", args(picture("BBBB"))],
    ["a new side", args({ ...picture("BBBB"), width: 1 })],
    ["a key more", args(picture("BBBB", { name: "a.png" }))],
    ["keys in another order", args({ rgba: "BBBB", width: 2, height: 1, name: "a.png" })],
    ["a nested value", args(picture("BBBB", { crop: { x: 1 } }))],
    ["escapes in the picture", args(picture("\"\\\n\u2028"))],
    ["the mark in the picture", args(picture("\u0000picture\u0000"))],
    ["the mark in another value", args(picture("BBBB"), { values: { note: "\u0000picture\u0000" } })],
    ["no picture", args(null)],
    ["a picture that is no object", args("AAAA")],
    ["no request", { connection: A, projectId: "p" }],
  ];
  const text = (body) => new TextDecoder("utf-8", { fatal: true }).decode(body);
  it.each(steps)("%s: the UTF-8 bytes of the text JSON.stringify gives", (_, value) => {
    expect(text(buildArgumentsBody(value))).toBe(JSON.stringify(value));
  });
  it("writes a changed nested value anew", () => {
    const crop = { x: 1 };
    const value = args(picture("CCCC", { crop }));
    buildArgumentsBody(value);
    crop.x = 2;
    expect(text(buildArgumentsBody(value))).toBe(JSON.stringify(value));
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
