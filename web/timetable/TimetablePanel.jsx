// The side panel of the timetable product: the machine and the sticker count in the general tab,
// then the whole settings as the inspector's tabs; or, with an imported board template, only the
// name, its size and the material colours.
import { ColorInput } from "../fonts/ColorControls.jsx";
import { NumberInput } from "../shell/NumberInput.jsx";
import { SettingsForm } from "../keycaps/SettingsForm.jsx";
import { MACHINES, stickerPlacements } from "./timetableView.js";

export function timetablePanelItems({ settings, machine, busy, onMachine, onSettings }) {
  return [
    <label key="machine" className="settings-field">
      <span>Máy in thời khóa biểu</span>
      <select value={machine} disabled={busy} onChange={(e) => onMachine(e.target.value)}>
        {MACHINES.map(([value, label]) => (
          <option key={value} value={value}>
            {label}
          </option>
        ))}
      </select>
    </label>,
    <p key="stickers" className="character-hint">
      {`${stickerPlacements(settings)} sticker từ Maker. Chỉnh vị trí, xoay và tỷ lệ trong mục Trang trí.`}
    </p>,
    <SettingsForm key="settings" sectioned value={settings} onChange={onSettings} />,
  ];
}

export function boardTemplatePanelItems({ board, onBoard }) {
  const set = (key, value) => onBoard({ ...board, [key]: value });
  return [
    <details key="name" open>
      <summary>Tên học sinh</summary>
      <label className="settings-field">
        <span>Tên học sinh</span>
        <input type="text" maxLength={50} value={board.text} onChange={(e) => set("text", e.target.value)} />
      </label>
      <label className="settings-field">
        <span>Cỡ chữ (mm)</span>
        <NumberInput value={board.textSize} min={2} max={7} step={0.5} onValueChange={(n) => set("textSize", n)} />
      </label>
    </details>,
    <details key="colours" open>
      <summary>Màu vật liệu</summary>
      {board.colors.map((colour, i) => (
        <label key={i} className="settings-field">
          <span>{`Màu ${i + 1}`}</span>
          <ColorInput
            value={colour}
            aria-label={`Màu vật liệu ${i + 1}`}
            onChange={(e) => set("colors", board.colors.map((c, j) => (j === i ? e.target.value : c)))}
          />
        </label>
      ))}
    </details>,
    <p key="about" className="character-hint">
      Robot · 7 ngày, 2 buổi. Hình dáng và vị trí ngàm theo mẫu gốc. File 3MF giữ các bàn in và bộ phận gốc.
    </p>,
  ];
}
