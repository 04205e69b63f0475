// The two buttons of the edit history.
import { Redo2, Undo2 } from "lucide-react";

export function HistoryButtons({ history, busy = false }) {
  return (
    <div className="history-buttons" role="group" aria-label="Lịch sử chỉnh sửa">
      <button type="button" className="button" disabled={busy || !history.canUndo} onClick={history.undo}>
        <Undo2 size={15} aria-hidden="true" />
        Quay lại
      </button>
      <button type="button" className="button" disabled={busy || !history.canRedo} onClick={history.redo}>
        <Redo2 size={15} aria-hidden="true" />
        Tiến tới
      </button>
    </div>
  );
}
