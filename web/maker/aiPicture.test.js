import { describe, expect, it } from "vitest";
import { addPrompt, answerFile, checkAiRequest, frameAddress, importedPrompts, isFrameAnswer, normalizePrompts } from "./aiPicture.js";

const PNG_1PX = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
const png = `data:image/png;base64,${PNG_1PX}`;

describe("the prompt list", () => {
  it("keeps 200 of 300 distinct imported prompts, newest first as given", () => {
    const imported = Array.from({ length: 300 }, (_, i) => ({ text: `p${i}`, ts: i }));
    const list = normalizePrompts(importedPrompts({ prompts: imported }));
    expect(list).toHaveLength(200);
    expect(list[0]).toEqual({ text: "p0", ts: 0 });
    expect(list[199].text).toBe("p199");
  });

  it.each([
    ["trims and keeps the first of two equal texts", [{ text: " a ", ts: 1 }, { text: "a", ts: 2 }], [{ text: "a", ts: 1 }]],
    ["drops blank, non-text and over-long texts", [{ text: "  " }, { text: 5 }, null, { text: "x".repeat(4001) }, { text: "ok", ts: 3 }], [{ text: "ok", ts: 3 }]],
    ["keeps a 4000-character text", [{ text: "y".repeat(4000), ts: 0 }], [{ text: "y".repeat(4000), ts: 0 }]],
    ["sets a broken time to 0", [{ text: "a", ts: -1 }, { text: "b", ts: "5" }, { text: "c", ts: Infinity }], ["a", "b", "c"].map((text) => ({ text, ts: 0 }))],
  ])("%s", (_, input, expected) => {
    expect(normalizePrompts(input)).toEqual(expected);
  });

  it("reads only the first 2000 entries", () => {
    const junk = Array.from({ length: 2000 }, () => ({ text: "" }));
    expect(normalizePrompts([...junk, { text: "late" }])).toEqual([]);
  });

  it("refuses what is not a list, an object without prompts included", () => {
    for (const input of [{}, "a", null, importedPrompts({ other: [] })]) {
      expect(() => normalizePrompts(input)).toThrow("Danh sách prompt phải là mảng");
    }
  });

  it("adds a prompt first and moves an equal one up instead of repeating it", () => {
    const list = [{ text: "a", ts: 1 }, { text: "b", ts: 2 }];
    expect(addPrompt(list, "  b ", 9)).toEqual([{ text: "b", ts: 9 }, { text: "a", ts: 1 }]);
    for (const bad of ["   ", "z".repeat(4001)]) expect(() => addPrompt(list, bad, 9)).toThrow("Prompt cần 1–4000 ký tự");
  });
});

describe("the AI request", () => {
  it("trims the prompt and fills what is missing", () => {
    expect(checkAiRequest({ prompt: "  mèo  " })).toEqual({ prompt: "mèo", model: "", reference: null });
    expect(checkAiRequest({ prompt: "a", model: "m", reference: png })).toEqual({ prompt: "a", model: "m", reference: png });
  });

  it.each([
    ["a list", []],
    ["an extra key", { prompt: "a", size: 1 }],
    ["a blank prompt", { prompt: " " }],
    ["a 4001-character prompt", { prompt: "a".repeat(4001) }],
    ["a 121-character model", { prompt: "a", model: "m".repeat(121) }],
    ["a GIF reference", { prompt: "a", reference: "data:image/gif;base64,R0lG" }],
    ["a reference that is not Base64", { prompt: "a", reference: "data:image/png;base64,@@@@" }],
    ["an over-long reference", { prompt: "a", reference: `data:image/png;base64,${"A".repeat(5600000)}` }],
  ])("refuses %s", (_, request) => {
    expect(() => checkAiRequest(request)).toThrow("Mô tả / ảnh tham chiếu không hợp lệ");
  });
});

describe("the frame and its answers", () => {
  it("puts the frame on the service's origin and refuses the page's own", () => {
    expect(frameAddress("http://127.0.0.1:5002", "http://127.0.0.1:5001")).toEqual({
      address: "http://127.0.0.1:5002/v1/puter-frame",
      origin: "http://127.0.0.1:5002",
    });
    expect(() => frameAddress("http://127.0.0.1:5001/base", "http://127.0.0.1:5001")).toThrow("Puter cần service ở origin riêng với giao diện");
  });

  const frameWindow = {};
  const expected = { frameWindow, origin: "http://127.0.0.1:5002", requestId: "r1" };
  const answer = { type: "kvr:puter-result", requestId: "r1", image: png };
  it.each([
    ["the frame's answer", { source: frameWindow, origin: expected.origin, data: answer }, true],
    ["another window", { source: {}, origin: expected.origin, data: answer }, false],
    ["another origin", { source: frameWindow, origin: "http://127.0.0.1:5003", data: answer }, false],
    ["another request", { source: frameWindow, origin: expected.origin, data: { ...answer, requestId: "r2" } }, false],
    ["another type", { source: frameWindow, origin: expected.origin, data: { ...answer, type: "kvr:puter-generate" } }, false],
    ["a text message", { source: frameWindow, origin: expected.origin, data: "kvr:puter-result" }, false],
  ])("%s", (_, event, accepted) => {
    expect(isFrameAnswer(event, expected)).toBe(accepted);
  });

  it("turns a picture into a file named by time and type", async () => {
    const file = answerFile({ image: png }, 1700000000000);
    expect(file.name).toBe("puter-1700000000000.png");
    expect(file.type).toBe("image/png");
    expect(new Uint8Array(await file.arrayBuffer()).slice(1, 4)).toEqual(new TextEncoder().encode("PNG"));
    expect(answerFile({ image: "data:image/jpeg;base64,/9j/" }, 1).name).toBe("puter-1.jpg");
    expect(answerFile({ image: "data:image/webp;base64,UklGRg==" }, 1).name).toBe("puter-1.webp");
  });

  it.each([
    ["an error, cut to 300 characters", { error: "e".repeat(400) }, "e".repeat(300)],
    ["a GIF", { image: "data:image/gif;base64,R0lGOD==" }, "Puter trả ảnh không hợp lệ"],
    ["no picture", {}, "Puter trả ảnh không hợp lệ"],
    ["more than 20,000,000 bytes", { image: `data:image/png;base64,${"A".repeat(26666668)}` }, "Ảnh Puter vượt 20 MB"],
  ])("refuses %s", (_, data, message) => {
    expect(() => answerFile(data, 1)).toThrow(message);
  });
});
