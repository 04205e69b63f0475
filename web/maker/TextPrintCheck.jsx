// "Kiểm tra chữ để in": the print check of a workspace's letters, with the glyph check of its
// font and the one-step strengthening.
import { useEffect, useRef, useState } from "react";
import { missingCharacters } from "../fonts/missingCharacters.js";
import "./build-console.css";
import { checkedText, strengthenTextParameters, textPrintWarnings, withBundledFont } from "./textPrintCheck.js";

const MAX_FONT = 8_388_608;
const BUNDLED_FONT = "/fonts/BeVietnamProBold.ttf";

function decodeBase64(text) {
  const binary = atob(text);
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
  return out;
}

// The font bytes the check can read: the workspace's own upload, or the bundled face by name.
async function fontBytes(parameters, fetchFont) {
  const data = parameters?.fontData;
  if (typeof data === "string" && data !== "") {
    if (Math.floor((data.length * 3) / 4) > MAX_FONT + 2) throw new Error("Font vượt 8 MB.");
    const bytes = decodeBase64(data.replace(/^data:[^,]*,/, ""));
    if (bytes.length > MAX_FONT) throw new Error("Font vượt 8 MB.");
    return bytes;
  }
  if (parameters?.font === "BeVietnamProBold") {
    let response;
    try {
      response = await fetchFont(BUNDLED_FONT);
    } catch {
      throw new Error("Chưa đọc được font.");
    }
    if (!response?.ok) throw new Error("Chưa đọc được font.");
    return new Uint8Array(await response.arrayBuffer());
  }
  return null;
}

export function glyphLine(bytes, text) {
  if (!bytes) return "Chưa kiểm tra glyph của font này. Bộ dựng sẽ kiểm tra khi dựng.";
  const missing = missingCharacters(bytes, text);
  return missing.length ? `Font thiếu ký tự: ${missing.join(" ")}` : "Font có các ký tự trong nội dung chính.";
}

export function TextPrintCheck({ parameters, onApply, onSmooth, smoothLabel = "Làm mịn đường viền", fetchFont = (url) => fetch(url) }) {
  const [nozzle, setNozzle] = useState(0.4);
  const [warnings, setWarnings] = useState(null);
  const [glyphs, setGlyphs] = useState("");
  const [error, setError] = useState("");
  const [running, setRunning] = useState(false);
  const generation = useRef(0);

  // Any change of the parameters makes what is shown stale, and a running check's answer too.
  const key = JSON.stringify(parameters ?? null);
  useEffect(() => {
    generation.current += 1;
    setWarnings(null);
    setGlyphs("");
    setError("");
    setRunning(false);
  }, [key]);

  const check = async () => {
    const mine = ++generation.current;
    setError("");
    setGlyphs("");
    try {
      setWarnings(textPrintWarnings(parameters, nozzle));
      setRunning(true);
      const bytes = await fontBytes(parameters, fetchFont);
      const line = glyphLine(bytes, checkedText(parameters));
      if (mine === generation.current) setGlyphs(line);
    } catch (e) {
      if (mine === generation.current) setError(e?.message ?? String(e));
    } finally {
      if (mine === generation.current) setRunning(false);
    }
  };

  const strengthen = () => {
    try {
      textPrintWarnings(parameters, nozzle);
      onApply(strengthenTextParameters(parameters, nozzle));
      generation.current += 1;
      setWarnings(null);
      setGlyphs("");
      setError("");
    } catch (e) {
      setError(e?.message ?? String(e));
    }
  };

  return (
    <section className="print-check" aria-label="Kiểm tra chữ để in">
      <strong>Kiểm tra chữ để in</strong>
      <label className="settings-field">
        <span>Đầu phun (mm)</span>
        <input
          type="number"
          min="0.1"
          max="1.2"
          step="0.05"
          value={nozzle}
          onChange={(e) => {
            setNozzle(e.target.value === "" ? NaN : Number(e.target.value));
            setWarnings(null);
          }}
        />
      </label>
      <div className="actions">
        <button type="button" className="button" disabled={running} onClick={check}>
          {running ? "Đang kiểm tra…" : "Kiểm tra chữ"}
        </button>
        <button type="button" className="button" onClick={strengthen}>
          Chuẩn hóa & tăng độ chắc
        </button>
        {onSmooth && (
          <button type="button" className="button" onClick={onSmooth}>
            {smoothLabel}
          </button>
        )}
      </div>
      {error && <p role="alert">{error}</p>}
      {warnings &&
        (warnings.length === 0 ? (
          <p>Không thấy cảnh báo từ thông số. Nét chữ thực tế vẫn cần kiểm tra trong slicer.</p>
        ) : (
          <ul>
            {warnings.map((w) => (
              <li key={w.code} data-code={w.code}>
                {w.message}
              </li>
            ))}
          </ul>
        ))}
      {glyphs && <p className="print-check-glyphs">{glyphs}</p>}
      {glyphs.startsWith("Font thiếu") && (
        <button type="button" className="button" onClick={() => onApply(withBundledFont(parameters))}>
          Đổi sang Be Vietnam Pro hỗ trợ tiếng Việt
        </button>
      )}
      <small>Gợi ý theo thông số, chưa đo độ rộng nét của toàn bộ mô hình. Sửa đổi có thể quay lại bằng lịch sử.</small>
    </section>
  );
}
