// The side panel of the keycap and charm workspace: the print check, the characters and their
// font, letter size, bed layout, colours and, for a charm, its body and its cord hole.
import { ColorInput } from "../fonts/ColorControls.jsx";
import { FontPicker } from "../fonts/FontPicker.jsx";
import { FileButton } from "../shell/FileButton.jsx";
import { NumberInput } from "../shell/NumberInput.jsx";
import { TextPrintCheck } from "../maker/TextPrintCheck.jsx";
import { TEXT_CATALOG } from "../storage/catalogs.js";
import { CONFIG_TOOL } from "../text/inspectorTabs.js";
import { PRODUCT_LABELS, TEXT_PRESETS, heightLimit } from "./characterParams.js";
import { SettingsForm } from "./SettingsForm.jsx";

const TEXT_FONTS = TEXT_CATALOG.fonts;
const BODY_SHAPES = [
  ["om", "Ôm chữ"],
  ["tron", "Tròn"],
  ["vuong", "Vuông"],
];

// A field with a problem is marked and says, right under it, what it must hold.
export function FieldProblem({ id, problem }) {
  return problem ? (
    <span id={id} className="settings-problem" role="alert">
      {problem}
    </span>
  ) : null;
}

function NumberField({ label, value, min, max, step = 0.1, problem, id, onChange }) {
  return (
    <label className="settings-field" data-invalid={problem ? "true" : undefined}>
      <span>{label}</span>
      <NumberInput
        value={value}
        min={min}
        max={max}
        step={step}
        aria-invalid={problem ? "true" : undefined}
        aria-describedby={problem ? id : undefined}
        onValueChange={onChange}
      />
      <FieldProblem id={id} problem={problem} />
    </label>
  );
}

// The charm body members the body form shows, by the body's shape and the letter mode.
function charmBodyShown(charm, mode) {
  const shown = {};
  for (const [key, value] of Object.entries(charm)) {
    if (key === "lo" || key === "dang" || key === "cao") continue;
    if (key === "han" && charm.dang !== "om") continue;
    if (key === "R" && charm.dang === "om") continue;
    if (key === "boGoc" && charm.dang !== "vuong") continue;
    if (key === "upMat" && mode !== "kham") continue;
    shown[key] = value;
  }
  return shown;
}

// `children` are the controls the workspace puts first (the product choice); they go straight to
// the inspector, which must see every group as its own child.
export function characterPanelGroups({ characters: c, product, products, busy, onProduct, edit, onUpload, uploadInput, problems = {} }) {
  const charm = c.charm ?? {};
  const limit = heightLimit(c, product);
  const groups = [
    <TextPrintCheck key="check" parameters={c} onApply={(next) => edit(null, next)} />,
    <label key="product" className="settings-field" {...{ [CONFIG_TOOL]: true }}>
      <span>Sản phẩm</span>
      <select value={product} disabled={busy} onChange={(e) => onProduct(e.target.value)}>
        {products.map((p) => (
          <option key={p} value={p}>
            {PRODUCT_LABELS[p]}
          </option>
        ))}
      </select>
    </label>,
    <details key="chars" {...{ [CONFIG_TOOL]: true }}>
      <summary>Bộ ký tự & font</summary>
      <label className="settings-field" data-invalid={problems.text ? "true" : undefined}>
        <span>Bộ ký tự</span>
        <textarea
          rows={3}
          value={c.text}
          aria-invalid={problems.text ? "true" : undefined}
          aria-describedby={problems.text ? "character-problem-text" : undefined}
          onChange={(e) => edit("text", e.target.value)}
        />
        <FieldProblem id="character-problem-text" problem={problems.text} />
      </label>
      <div className="character-presets">
        {TEXT_PRESETS.map(([label, text]) => (
          <button key={label} type="button" className="button" onClick={() => edit("text", text)}>
            {label}
          </button>
        ))}
      </div>
      <label className="settings-field">
        <span>Font chữ</span>
        <FontPicker fonts={TEXT_FONTS} value={c.font} aria-label="Font bộ ký tự" onValueChange={(v) => edit("font", v)} />
      </label>
      <div className="settings-field">
        <span>Font riêng cho keycap / charm</span>
        <FileButton label="Chọn font TTF/OTF" accept=".ttf,.otf" inputRef={uploadInput} empty={c.fontData === ""} onChange={onUpload} aria-label="Font riêng cho keycap / charm" />
      </div>
      {c.fontData !== "" && (
        <button type="button" className="button" onClick={() => edit("fontData", "")}>
          Dùng font thư viện cho bộ ký tự
        </button>
      )}
      <label className="settings-field">
        <span>Kiểu chữ</span>
        <select value={c.mode} onChange={(e) => edit("mode", e.target.value)}>
          <option value="noi">Chữ nổi</option>
          <option value="kham">Chữ khảm</option>
        </select>
      </label>
    </details>,
    <details key="size">
      <summary>Kích thước chữ</summary>
      <div className="settings-grid">
        <NumberField label="Cỡ chữ" value={c.size} min={3} max={40} id="character-problem-size" problem={problems.size} onChange={(v) => edit("size", v)} />
        <NumberField
          label={c.mode === "kham" ? "Độ sâu chữ khảm" : "Độ cao chữ nổi"}
          value={c.height}
          min={0.2}
          max={limit}
          id="character-problem-height"
          problem={problems.height}
          onChange={(v) => edit("height", v)}
        />
      </div>
    </details>,
    <details key="bed">
      <summary>Bố trí bàn in</summary>
      <div className="settings-grid">
        <NumberField label="Khổ bàn in (mm)" value={c.bed} min={80} max={400} id="character-problem-bed" problem={problems.bed} onChange={(v) => edit("bed", v)} />
        <NumberField label="Khoảng cách xếp bàn (mm)" value={c.gap} min={0} max={20} id="character-problem-gap" problem={problems.gap} onChange={(v) => edit("gap", v)} />
      </div>
    </details>,
    <details key="colours">
      <summary>Màu sắc</summary>
      <div className="settings-grid">
        <label className="settings-field">
          <span>Màu thân</span>
          <ColorInput value={c.baseColor} aria-label="Màu thân" onChange={(e) => edit("baseColor", e.target.value)} />
        </label>
        <label className="settings-field">
          <span>Màu chữ</span>
          <ColorInput value={c.textColor} aria-label="Màu chữ" onChange={(e) => edit("textColor", e.target.value)} />
        </label>
      </div>
    </details>,
  ];
  if (product === "charm") {
    groups.push(
      <details key="charm-body">
        <summary>Thân Charm</summary>
        <label className="settings-field">
          <span>Hình đế</span>
          <select value={charm.dang} onChange={(e) => edit("charm", { ...charm, dang: e.target.value })}>
            {BODY_SHAPES.map(([value, label]) => (
              <option key={value} value={value}>
                {label}
              </option>
            ))}
          </select>
        </label>
        <SettingsForm value={charmBodyShown(charm, c.mode)} path="charm" problems={problems} onChange={(next) => edit("charm", { ...charm, ...next })} />
      </details>,
      <details key="charm-hole">
        <summary>Lỗ luồn dây Charm</summary>
        <NumberField
          label="Đường kính lỗ"
          value={charm.lo?.d ?? 0}
          min={0}
          max={20}
          id="character-problem-hole"
          problem={problems["charm.lo.d"]}
          onChange={(d) => edit("charm", { ...charm, lo: { ...charm.lo, d } })}
        />
        {charm.lo?.d > 0 && (
          <SettingsForm value={charm.lo} path="charm.lo" problems={problems} onChange={(lo) => edit("charm", { ...charm, lo })} />
        )}
      </details>,
    );
  }
  return groups;
}
