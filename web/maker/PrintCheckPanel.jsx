// A quick look at whether the letters will print with the chosen nozzle: strokes of small letters
// get thinner than two lines of the nozzle, and a relief lower than two layers barely shows. It
// offers parameters that avoid both; the user decides.
import { useState } from "react";

export const NOZZLES = [0.2, 0.4, 0.6, 0.8];
// Letter strokes are roughly a seventh of the cap height in the bold fonts of the pack.
const STROKE_SHARE = 1 / 7;

const round1 = (n) => Math.ceil(n * 10) / 10;

export function printCheck(parameters, nozzle) {
  const findings = [];
  const adjusted = { ...parameters };
  const text = String(parameters.text ?? "").replace(/\s/g, "");
  if (text === "") findings.push("Bộ ký tự đang trống.");
  const minSize = round1((2 * nozzle) / STROKE_SHARE);
  if (Number.isFinite(parameters.size) && parameters.size < minSize) {
    findings.push(`Cỡ chữ ${parameters.size} mm cho nét mảnh hơn hai đường đầu phun ${nozzle} mm; nên từ ${minSize} mm.`);
    adjusted.size = Math.min(40, minSize);
  }
  const minHeight = round1(nozzle); // two layers of half the nozzle
  if (Number.isFinite(parameters.height) && parameters.height < minHeight) {
    findings.push(`Độ cao chữ ${parameters.height} mm thấp hơn hai lớp in; nên từ ${minHeight} mm.`);
    adjusted.height = minHeight;
  }
  return { findings, adjusted: findings.length && (adjusted.size !== parameters.size || adjusted.height !== parameters.height) ? adjusted : null };
}

export function PrintCheckPanel({ parameters, onApply }) {
  const [nozzle, setNozzle] = useState(0.4);
  const { findings, adjusted } = printCheck(parameters, nozzle);
  return (
    <section className="print-check" aria-label="Kiểm tra bản in">
      <label className="settings-field">
        <span>Đầu phun</span>
        <select value={nozzle} onChange={(e) => setNozzle(Number(e.target.value))}>
          {NOZZLES.map((n) => (
            <option key={n} value={n}>{`${n} mm`}</option>
          ))}
        </select>
      </label>
      {findings.length === 0 ? (
        <p>Thông số in ổn với đầu phun này.</p>
      ) : (
        <ul>
          {findings.map((f) => (
            <li key={f}>{f}</li>
          ))}
        </ul>
      )}
      {adjusted && (
        <button type="button" className="button" onClick={() => onApply(adjusted)}>
          Áp dụng gợi ý
        </button>
      )}
    </section>
  );
}
