// "Chuẩn bị bàn in": copies, gap, margin and rotation by hand, with a top view of each plate.
// Every result goes back to the viewer, which shows it and reports it to the export.
import { useEffect, useRef, useState } from "react";
import { gridCopies, shelfLayout } from "./layout.js";
import { inertOutside, trapTab } from "./modal.js";
import { multiPlate3mf } from "./threemf-multi.js";
import { pageStl } from "./stl.js";

const OVERLAP = "Vị trí này trùng cụm khác trên bàn đích. Chọn bàn trống hoặc xếp lại.";

// Whether `a`, widened by the gap on every side, overlaps `b`.
export function footprintsClash(a, b, gap) {
  return (
    a.x - gap < b.x + b.width && b.x < a.x + a.width + gap && a.y - gap < b.y + b.height && b.y < a.y + a.height + gap
  );
}

// Moves object `index` of a result to `plate`, or throws when it would land on another footprint.
export function moveToPlate(result, index, plate, gap) {
  const target = result.layout.placements[index];
  result.layout.placements.forEach((p, i) => {
    if (i !== index && p.plate === plate && footprintsClash(target, p, gap)) throw new Error(OVERLAP);
  });
  const placements = result.layout.placements.map((p, i) => (i === index ? { ...p, plate } : p));
  const objects = result.layout.objects.map((o, i) => (i === index ? { ...o, plate } : o));
  return { ...result, layout: { ...result.layout, placements, objects } };
}

function NumberField({ label, value, min, max, step = 1, onChange }) {
  return (
    <label className="kv-field">
      <span>{label}</span>
      <input type="number" value={value} min={min} max={max} step={step} onChange={(e) => onChange(e.target.value === "" ? NaN : Number(e.target.value))} />
    </label>
  );
}

export function BedLayoutDialog({ parts, groups, bed, depth, margin, exporter, onLayout, onClose }) {
  const rootRef = useRef(null);
  const [form, setForm] = useState({ copies: 1, bed, depth, gap: 3, margin, rotate: false, separate: !!groups?.length });
  const [result, setResult] = useState(null);
  const [shown, setShown] = useState(0);
  const [error, setError] = useState("");

  useEffect(() => {
    const root = rootRef.current;
    const restore = inertOutside(root);
    const before = root.ownerDocument.activeElement;
    root.querySelector("input, button")?.focus();
    return () => {
      restore();
      before?.focus?.();
    };
  }, []);

  const change = (key) => (value) => {
    setForm((f) => ({ ...f, [key]: value }));
    setResult(null);
    setError("");
  };

  const report = (next) => {
    setResult(next);
    onLayout({ layout: next.layout, bed: next.bed, depth: next.depth });
  };

  const arrange = () => {
    setError("");
    const options = { bed: form.bed, bedDepth: form.depth, gap: form.gap, margin: form.margin, copies: form.copies, rotate: form.rotate };
    try {
      const layout =
        form.separate && groups?.length ? shelfLayout(groups, options) : gridCopies(parts, options);
      setShown(0);
      report({ layout: { ...layout, margin: form.margin, gap: form.gap }, bed: form.bed, depth: form.depth });
    } catch (e) {
      setResult(null);
      setError(e.message);
    }
  };

  const addPlate = () => {
    const layout = { ...result.layout, plates: result.layout.plates + 1 };
    setShown(layout.plates - 1);
    report({ ...result, layout });
  };

  const move = (index, plate) => {
    try {
      report(moveToPlate(result, index, plate, result.layout.gap));
      setError("");
    } catch (e) {
      setError(e.message);
    }
  };

  const plateObjects = () => result.layout.objects.filter((o) => o.plate === shown);

  const save = async (kind) => {
    setError("");
    try {
      const name = `ban-in-${shown + 1}.${kind}`;
      const objects = plateObjects();
      if (kind === "3mf") {
        const one = objects.map((o) => ({ ...o, plate: 0 }));
        const layout = { objects: one, plates: 1, bed: result.bed, bedDepth: result.depth };
        await exporter.saveWithLayout(multiPlate3mf(one, `ban-in-${shown + 1}`), name, layout);
      } else {
        await exporter.save(pageStl(objects.flatMap((o) => o.parts)), name, "model/stl");
      }
    } catch (e) {
      setError(e.message ?? String(e));
    }
  };

  const onKeyDown = (event) => {
    if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      onClose();
    } else {
      trapTab(rootRef.current, event);
    }
  };

  const layout = result?.layout;
  const scale = 260 / Math.max(form.bed || 1, form.depth || 1);
  return (
    <div className="kv-modal" ref={rootRef} role="dialog" aria-modal="true" aria-label="Chuẩn bị bàn in" onKeyDown={onKeyDown}>
      <div className="kv-modal__box">
        <header className="kv-modal__head">
          <h2>Chuẩn bị bàn in</h2>
          <button type="button" aria-label="Đóng" onClick={onClose}>×</button>
        </header>
        <NumberField label="Số bản sao" value={form.copies} min={1} max={100} onChange={change("copies")} />
        <NumberField label="Rộng bàn (mm)" value={form.bed} min={80} max={500} onChange={change("bed")} />
        <NumberField label="Dài bàn (mm)" value={form.depth} min={80} max={500} onChange={change("depth")} />
        <NumberField label="Khoảng cách (mm)" value={form.gap} min={0} max={30} step={0.5} onChange={change("gap")} />
        <NumberField label="Lề bàn (mm)" value={form.margin} min={0} max={30} step={0.5} onChange={change("margin")} />
        <label className="kv-check">
          <input type="checkbox" checked={form.rotate} onChange={(e) => change("rotate")(e.target.checked)} /> Xoay cụm 90°
        </label>
        {groups?.length > 1 && (
          <label className="kv-check">
            <input type="checkbox" checked={form.separate} onChange={(e) => change("separate")(e.target.checked)} />
            {` Xếp từng cụm riêng sang nhiều bàn (${groups.length} cụm)`}
          </label>
        )}
        <div className="kv-modal__actions">
          <button type="button" onClick={arrange}>Xếp bàn</button>
          <button type="button" disabled={!result} onClick={addPlate}>Thêm bàn in</button>
        </div>
        {error && <p className="kv-alert" role="alert">{error}</p>}
        {layout && (
          <div className="kv-bedmap">
            <p>{`${layout.objects.length} cụm · ${layout.plates} bàn in`}</p>
            <label className="kv-field">
              <span>Bàn đang xem</span>
              <select value={shown} onChange={(e) => setShown(Number(e.target.value))}>
                {Array.from({ length: layout.plates }, (_, i) => (
                  <option key={i} value={i}>{`Bàn ${i + 1}`}</option>
                ))}
              </select>
            </label>
            <svg width={result.bed * scale} height={result.depth * scale} viewBox={`0 0 ${result.bed} ${result.depth}`}>
              <rect x="0" y="0" width={result.bed} height={result.depth} className="kv-bedmap__bed" />
              {layout.placements.map((p, i) =>
                p.plate === shown ? (
                  <g key={i}>
                    <rect x={p.x} y={result.depth - p.y - p.height} width={p.width} height={p.height} className="kv-bedmap__item" />
                    <text x={p.x + p.width / 2} y={result.depth - p.y - p.height / 2}>{i + 1}</text>
                  </g>
                ) : null,
              )}
            </svg>
            <ol className="kv-bedmap__list">
              {layout.objects.map((o, i) => (
                <li key={i}>
                  {o.name}{" "}
                  <select aria-label={`Bàn của ${o.name}`} value={o.plate} onChange={(e) => move(i, Number(e.target.value))}>
                    {Array.from({ length: layout.plates }, (_, k) => (
                      <option key={k} value={k}>{`Bàn ${k + 1}`}</option>
                    ))}
                  </select>
                </li>
              ))}
            </ol>
            {exporter && (
              <div className="kv-modal__actions">
                <button type="button" disabled={!plateObjects().length} onClick={() => save("3mf")}>Xuất 3MF bàn này</button>
                <button type="button" disabled={!plateObjects().length} onClick={() => save("stl")}>Xuất STL bàn này</button>
              </div>
            )}
          </div>
        )}
      </div>
    </div>
  );
}
