import { describe, expect, it } from "vitest";
import { ProjectError, normaliseProject, parseProjectFile, serialiseProject, validateProject } from "./projectFile.js";
import { project } from "./testing/documents.js";


const issuesOf = (value) => {
  const result = validateProject(value);
  return result.ok ? [] : result.issues;
};

describe("project validation", () => {
  it.each([
    [{ schemaVersion: 2 }, {}, "schemaVersion", "Phiên bản dự án chưa được hỗ trợ."],
    [{ id: "abc" }, {}, "id", "Mã dự án không hợp lệ."],
    [{ revision: -1 }, {}, "revision", "Phiên bản chỉnh sửa không hợp lệ."],
    [{ unit: "cm" }, {}, "product", "Loại sản phẩm hoặc đơn vị không được hỗ trợ."],
    [{ updatedAt: "2025-05-01T08:30:00+07:00" }, {}, "updatedAt", "Thời gian không hợp lệ."],
    [{ updatedAt: "2025-13-45T08:30:00Z" }, {}, "updatedAt", "Thời gian không hợp lệ."],
    [{ name: "  " }, {}, "name", "Tên dự án phải có 1–80 ký tự."],
    [{ name: "a".repeat(81) }, {}, "name", "Tên dự án phải có 1–80 ký tự."],
    [{ name: "a\u0085b" }, {}, "name", "Tên dự án phải có 1–80 ký tự."],
    [{}, { text: "" }, "parameters.text", "Nội dung phải có 1–40 ký tự, không xuống dòng."],
    [{}, { text: "A\nB" }, "parameters.text", "Nội dung phải có 1–40 ký tự, không xuống dòng."],
    [{}, { text: "a".repeat(41) }, "parameters.text", "Nội dung phải có 1–40 ký tự, không xuống dòng."],
    [{}, { widthMm: 121 }, "parameters.widthMm", "Chiều rộng phải từ 20–120 mm."],
    [{}, { baseThicknessMm: "3" }, "parameters.baseThicknessMm", "Độ dày đế phải từ 1–8 mm."],
    [{}, { textHeightMm: 0.3 }, "parameters.textHeightMm", "Độ nổi chữ phải từ 0,4–5 mm."],
    [{}, { fontId: "inter" }, "parameters.fontId", "Font chưa được hỗ trợ."],
    [{}, { textColor: "#fff" }, "parameters.textColor", "Màu phải theo định dạng RGB hex."],
  ])("%j %j: %s", (extra, parameters, path, message) => {
    expect(issuesOf(project(extra, parameters))).toEqual([{ path, message }]);
  });

  it("stops at missing parameters and refuses a value that is no object at all", () => {
    expect(issuesOf(project({ id: 1, parameters: [] }))).toEqual([
      { path: "id", message: "Mã dự án không hợp lệ." },
      { path: "parameters", message: "Thiếu thông số sản phẩm." },
    ]);
    expect(issuesOf("x")).toEqual([{ path: "", message: "Dự án không hợp lệ." }]);
  });

  it("counts code points, normalises name and text and drops unknown keys", () => {
    const forty = "😀".repeat(40);
    const result = validateProject(project({ name: "  Cafe\u0301 ", extra: 1 }, { text: ` ${forty} `, glow: true }));
    expect(result.ok).toBe(true);
    expect(result.project.name).toBe("Café");
    expect(result.project.parameters.text).toBe(forty);
    expect(Object.keys(result.project)).toEqual(["schemaVersion", "id", "revision", "name", "updatedAt", "unit", "product", "parameters"]);
    expect(Object.keys(result.project.parameters)).toEqual(["text", "fontId", "widthMm", "baseThicknessMm", "textHeightMm", "baseColor", "textColor"]);
  });
});

describe("project errors", () => {
  const broken = project({ schemaVersion: 2 }, { baseColor: "blue" });
  const both = "Phiên bản dự án chưa được hỗ trợ. Màu phải theo định dạng RGB hex.";

  it.each([
    ["normalising", () => normaliseProject(broken), "UNSUPPORTED_SCHEMA", both],
    ["parsing the same file", () => parseProjectFile(JSON.stringify(broken)), "INVALID_PROJECT", both],
    ["parsing text that is no JSON", () => parseProjectFile("{"), "INVALID_PROJECT", "File dự án bị hỏng hoặc không phải JSON."],
    ["parsing more than 2 MiB", () => parseProjectFile(" ".repeat(2097151) + "ế"), "INVALID_PROJECT", "File vượt quá 2 MiB."],
    ["serialising", () => serialiseProject(broken), "INVALID_PROJECT", "Phiên bản dự án chưa được hỗ trợ."],
  ])("%s throws the code and sentences of the native side", (_, run, code, message) => {
    let error;
    try {
      run();
    } catch (e) {
      error = e;
    }
    expect(error).toBeInstanceOf(ProjectError);
    expect(error).toBeInstanceOf(Error);
    expect([error.code, error.message]).toEqual([code, message]);
  });

  it("round-trips a project through its file text, indented by two spaces", () => {
    const text = serialiseProject(project());
    expect(text.split("\n")[1]).toBe('  "schemaVersion": 1,');
    expect(parseProjectFile(text)).toEqual(normaliseProject(project()));
  });
});
