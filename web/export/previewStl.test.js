import { describe, expect, it, vi } from "vitest";
import { exportStl } from "./previewStl.js";

// A desktop whose native writer hands back the request body, so the test sees what was sent.
const desktop = () => {
  const invokeRaw = vi.fn(async (_name, body) => body.buffer);
  return { deps: { isDesktop: () => true, invokeRaw }, invokeRaw };
};
const part = (triangles) => ({ name: "A", color: "#ffffff", triangles });

describe("STL export of the previewed parts", () => {
  it("writes exactly one million triangles and refuses one more", async () => {
    const { deps, invokeRaw } = desktop();
    const million = [part(new Float32Array(9 * 600_000)), part(new Float32Array(9 * 400_000))];
    const bytes = await exportStl(null, null, "stl", million, true, deps);
    expect(invokeRaw).toHaveBeenCalledWith("export_local_stl", expect.any(Uint8Array));
    expect(bytes.byteLength).toBe(72_000_000);
    await expect(exportStl(null, null, "stl", [...million, part(new Float32Array(9))], true, deps)).rejects.toThrow(
      "Mesh STL vượt một triệu tam giác",
    );
  });

  it("sends little-endian doubles, rounded to 32 bits only when asked", async () => {
    const { deps } = desktop();
    const values = [0.1, 1, 2, 3, 4, 5, 6, 7, 8];
    const read = (bytes) => Array.from({ length: 9 }, (_, i) => new DataView(bytes.buffer).getFloat64(8 * i, true));
    expect(read(await exportStl(null, null, "stl", [part(values)], false, deps))).toEqual(values);
    expect(read(await exportStl(null, null, "stl", [part(values)], true, deps))[0]).toBe(Math.fround(0.1));
  });

  it.each([
    ["a part without triangles", [part([])], "Mesh STL không hợp lệ"],
    ["a length that is no multiple of nine", [part([0, 0, 0, 0])], "Mesh STL không hợp lệ"],
    ["no parts", [], "Chưa có mesh để xuất STL"],
    ["a coordinate of 1e39, finite only as a double", [part([1e39, 0, 0, 0, 0, 0, 0, 0, 0])], "Mesh có tọa độ không hợp lệ"],
    ["a NaN coordinate", [part([NaN, 0, 0, 0, 0, 0, 0, 0, 0])], "Mesh có tọa độ không hợp lệ"],
  ])("refuses %s", async (_name, parts, message) => {
    await expect(exportStl(null, null, "stl", parts, false, desktop().deps)).rejects.toThrow(message);
  });

  it.each([
    ["outside the desktop", false, "stl"],
    ["for another format", true, "3mf"],
  ])("asks the service %s", async (_name, isDesktop, format) => {
    const service = { artifact: vi.fn(async () => new Uint8Array([1])) };
    const invokeRaw = vi.fn();
    expect(await exportStl(service, { id: "j" }, format, [], false, { isDesktop: () => isDesktop, invokeRaw })).toEqual(new Uint8Array([1]));
    expect(service.artifact).toHaveBeenCalledWith({ id: "j" }, format);
    expect(invokeRaw).not.toHaveBeenCalled();
  });
});
