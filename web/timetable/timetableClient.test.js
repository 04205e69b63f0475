import { afterEach, describe, expect, it, vi } from "vitest";

const invoke = vi.fn();
vi.mock("../shell/native.js", () => ({ invoke: (...args) => invoke(...args) }));
const { buildTimetable, exportTimetable, releaseTimetable, cancelTimetable } = await import("./timetableClient.js");

function message(header) {
  const head = new TextEncoder().encode(header);
  const out = new Uint8Array(Math.ceil((8 + head.length) / 4) * 4);
  out.set(new TextEncoder().encode("KVRT"));
  new DataView(out.buffer).setUint32(4, head.length, true);
  out.set(head, 8);
  return out.buffer;
}

afterEach(() => invoke.mockReset());

describe("timetable command client", () => {
  const connection = { url: "", token: "" };

  it("reads a build's preview message and hands on any other answer", async () => {
    invoke.mockResolvedValueOnce(message('{"parts":[],"triangleCounts":[],"warnings":[]}'));
    await expect(buildTimetable({ connection, request: { settings: {} }, projectId: "p", jobId: "j" })).resolves.toEqual({
      parts: [],
      warnings: [],
    });
    expect(invoke).toHaveBeenCalledWith("build_local_timetable", { connection, request: { settings: {} }, projectId: "p", jobId: "j" });
    invoke.mockResolvedValueOnce("unexpected");
    await expect(buildTimetable({ connection, request: {}, projectId: "p", jobId: "j" })).resolves.toBe("unexpected");
    invoke.mockRejectedValueOnce("Bộ dựng thời khóa biểu đang bận.");
    await expect(buildTimetable({ connection, request: {}, projectId: "p", jobId: "j" })).rejects.toBe(
      "Bộ dựng thời khóa biểu đang bận.",
    );
  });

  it("turns an export's values into bytes and passes the other calls through", async () => {
    invoke.mockResolvedValueOnce([80, 75, 3, 255]);
    const bytes = await exportTimetable({ connection, projectId: "p", jobId: "j" });
    expect(bytes).toBeInstanceOf(Uint8Array);
    expect(Array.from(bytes)).toEqual([80, 75, 3, 255]);
    expect(invoke).toHaveBeenLastCalledWith("export_local_timetable", { connection, projectId: "p", jobId: "j" });
    invoke.mockResolvedValue(null);
    await releaseTimetable({ connection, projectId: "p" });
    expect(invoke).toHaveBeenLastCalledWith("release_local_timetable", { connection, projectId: "p" });
    await cancelTimetable("j");
    expect(invoke).toHaveBeenLastCalledWith("cancel_local_timetable", { jobId: "j" });
  });
});
