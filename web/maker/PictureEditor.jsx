// "Sửa ảnh nguồn": the shown picture with the edit tools. Clicks and strokes become edits in the
// source picture's pixels, whatever size the picture is drawn at.
import { useRef } from "react";
import { MAX_EDITS, MAX_STROKE_COORDINATES, clickEdit, isClickTool, isStrokeTool, pointerToImage, strokeEdit } from "./studioState.js";

const TOOLS = [
  ["none", "Xem ảnh"],
  ["erase", "Xóa mảng"],
  ["paint", "Đổi màu mảng"],
  ["patch", "Lấp lỗ"],
  ["brush", "Cọ vẽ"],
  ["cutline", "Cắt nét"],
  ["frame", "Giữ khung chữ nhật"],
  ["ellipse", "Giữ khung elip"],
];

// `applied`: the shown model was built with the current edits, so the note no longer asks for a build.
export function PictureEditor({ imageUrl, picture, edits, applied = false, palette, layers, tool, target, brush, onTool, onTarget, onBrush, onEdit, onUndo }) {
  const stroke = useRef(null);
  const full = edits.length >= MAX_EDITS;

  const down = (event) => {
    if (!isStrokeTool(tool)) return;
    event.currentTarget.setPointerCapture?.(event.pointerId);
    stroke.current = [...pointerToImage(event, picture)];
  };
  const move = (event) => {
    const pts = stroke.current;
    if (!pts || (tool !== "brush" && tool !== "cutline") || pts.length >= MAX_STROKE_COORDINATES) return;
    pts.push(...pointerToImage(event, picture));
  };
  const up = (event) => {
    const pts = stroke.current;
    stroke.current = null;
    if (!pts) return;
    if (pts.length < MAX_STROKE_COORDINATES) pts.push(...pointerToImage(event, picture));
    const edit = strokeEdit(tool, pts, brush, target);
    if (edit && !full) onEdit(edit);
  };
  const click = (event) => {
    if (!isClickTool(tool) || full) return;
    onEdit(clickEdit(tool, pointerToImage(event, picture), target));
  };

  return (
    <section className="maker-picture" aria-label="Sửa ảnh nguồn">
      <h2>Sửa ảnh nguồn</h2>
      <div className="maker-tools" role="group" aria-label="Công cụ sửa ảnh">
        {TOOLS.map(([id, label]) => (
          <button key={id} type="button" className="button" aria-pressed={tool === id} onClick={() => onTool(id)}>
            {label}
          </button>
        ))}
      </div>
      <div className="maker-tool-options">
        <label className="maker-field">
          <span>Màu đích</span>
          <select value={String(target)} onChange={(e) => onTarget(Number(e.target.value))}>
            {(palette.length ? palette : [{ hex: "" }]).map((c, i) => (
              <option key={i} value={i}>{`${i + 1} ${layers.colors?.[i] ?? c.hex ?? ""}`}</option>
            ))}
          </select>
        </label>
        <label className="maker-field">
          <span>Cỡ cọ (pixel)</span>
          <input type="number" min={1} max={128} step={1} value={brush} onChange={(e) => onBrush(Math.min(128, Math.max(1, Math.round(Number(e.target.value) || 1))))} />
        </label>
        <button type="button" className="button" disabled={edits.length === 0} onClick={onUndo}>
          Hoàn tác sửa ảnh
        </button>
      </div>
      <img
        className="maker-picture-image"
        src={imageUrl}
        alt="Ảnh nguồn Maker"
        draggable={false}
        data-tool={tool}
        onPointerDown={down}
        onPointerMove={move}
        onPointerUp={up}
        onClick={click}
      />
      <p className="maker-note">
        {applied && edits.length > 0 ? `${edits.length} thao tác sửa đã áp dụng vào mô hình.` : `${edits.length} thao tác sửa · dựng lại để áp dụng vào mô hình.`}
      </p>
    </section>
  );
}
