// The installed fonts as the page knows them: one list per page session, one sample per font,
// both asked of the native half once and asked again only after a failure.
import { invoke } from "../shell/native.js";

const SYSTEM_FONT_ID = /^system:[0-9a-f]{64}$/;

// "system:" and the 64 lower-case hexadecimal digits of the font file's SHA-256.
export function isSystemFontId(value) {
  return typeof value === "string" && SYSTEM_FONT_ID.test(value);
}

let installedList = null;

// The list of {id, family, style, label}; empty when the native half cannot give it.
export function loadInstalledFonts() {
  if (installedList) return installedList;
  const promise = Promise.resolve()
    .then(() => invoke("list_installed_fonts"))
    .then(
      (answer) =>
        Array.isArray(answer)
          ? answer.filter((font) => font && isSystemFontId(font.id) && typeof font.label === "string")
          : [],
      () => {
        if (installedList === promise) installedList = null;
        return [];
      },
    );
  installedList = promise;
  return promise;
}

const samples = new Map();

// The SVG text of one installed font's sample; a failed request is forgotten, so that the next
// showing of the font asks again.
export function loadInstalledFontSample(id) {
  let promise = samples.get(id);
  if (promise) return promise;
  promise = Promise.resolve()
    .then(() => invoke("installed_font_sample", { id }))
    .then((svg) => {
      if (typeof svg !== "string") throw new Error("Mẫu font không hợp lệ.");
      return svg;
    });
  samples.set(id, promise);
  promise.catch(() => {
    if (samples.get(id) === promise) samples.delete(id);
  });
  return promise;
}
