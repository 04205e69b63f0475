// The side sections of the Maker studio: the catalog's groups, the colour layers, the text on
// the product, the imported model and the clicky assembly preview. Each section is a plain
// function answering its <details>, so that the side panel sees it as a group of its own.
import { FileButton } from "../shell/FileButton.jsx";
import { ColorInput } from "../fonts/ColorControls.jsx";
import { FontPicker } from "../fonts/FontPicker.jsx";
import { TEXT_CATALOG } from "../storage/catalogs.js";
import { CONFIG_TOOL } from "../text/inspectorTabs.js";
import { IMPORT_GROUP, ImportGroup } from "./ImportGroup.jsx";

const tool = { [CONFIG_TOOL]: true };
const plain = (html) => String(html ?? "").replace(/<[^>]*>/g, "");
const numberOr = (text, fallback) => (text === "" || !Number.isFinite(Number(text)) ? fallback : Number(text));

function CatalogField({ field, value, onChange }) {
  const help = field.h ? <small className="maker-help">{plain(field.h)}</small> : null;
  if (typeof value === "boolean") {
    return (
      <label className="maker-field maker-check">
        <input type="checkbox" checked={value} onChange={(e) => onChange(e.target.checked)} />
        <span>{field.l}</span>
        {help}
      </label>
    );
  }
  if (Array.isArray(field.opts)) {
    return (
      <label className="maker-field">
        <span>{field.l}</span>
        <select value={String(value)} onChange={(e) => onChange(e.target.value)}>
          {field.opts.map(([v, label]) => (
            <option key={v} value={v}>
              {label}
            </option>
          ))}
        </select>
        {help}
      </label>
    );
  }
  const numeric = typeof value === "number";
  return (
    <label className="maker-field">
      <span>{field.u ? `${field.l} (${field.u})` : field.l}</span>
      <input
        type={numeric ? "number" : "text"}
        min={field.min}
        max={field.max}
        step={field.step ?? "any"}
        value={String(value ?? "")}
        onChange={(e) => onChange(numeric ? numberOr(e.target.value, value) : e.target.value)}
      />
      {help}
    </label>
  );
}

/// `imported`: {mode, mesh, onApply} for the imported mesh's group, whose changes wait for its
/// apply button.
export function catalogGroups(groups, values, searching, onChange, imported = null) {
  return groups.map((group) =>
    imported && group.name === IMPORT_GROUP ? (
      <ImportGroup key={group.name} group={group} values={values} searching={searching} Field={CatalogField} onValue={onChange} {...imported} />
    ) : (
      <details key={group.name} open={searching || undefined}>
        <summary>{group.name}</summary>
        {group.fields.map((field) => (
          <CatalogField key={field.id} field={field} value={values[field.id]} onChange={(v) => onChange(field, v)} />
        ))}
      </details>
    ),
  );
}

export const BEVEL_SHAPES = [
  ["khong", "Không bo"],
  ["tron", "Tròn"],
  ["vat", "Vát"],
  ["bac", "Bậc"],
];

export function layersPanel({ palette, layers, values, machine, onLayers }) {
  const maxSlot = machine === "u1" ? 4 : 16;
  const set = (key, index, value) => {
    const map = { ...(layers[key] ?? {}) };
    if (value === undefined) delete map[index];
    else map[index] = value;
    onLayers({ ...layers, [key]: map });
  };
  const bevel = (i) => layers.bevels?.[`c${i}`];
  return (
    <details key="maker-layers" className="maker-layers">
      <summary>Tầng màu và độ cao riêng</summary>
      <label className="maker-field">
        <span>Màu đế</span>
        <select value={String(layers.baseColor ?? 0)} onChange={(e) => onLayers({ ...layers, baseColor: Number(e.target.value) })}>
          {palette.map((c, i) => (
            <option key={i} value={i}>{`${i + 1} · ${c.hex}`}</option>
          ))}
        </select>
      </label>
      <label className="maker-field">
        <span>Màu loại khỏi nền</span>
        <select
          value={layers.bgSel === undefined || layers.bgSel === null ? "" : String(layers.bgSel)}
          onChange={(e) => {
            const next = { ...layers };
            if (e.target.value === "") delete next.bgSel;
            else next.bgSel = Number(e.target.value);
            onLayers(next);
          }}
        >
          <option value="">Tự nhận diện</option>
          <option value="-1">Không loại màu</option>
          {palette.map((c, i) => (
            <option key={i} value={i}>{`${i + 1} · ${c.hex}`}</option>
          ))}
        </select>
      </label>
      <label className="maker-field maker-check">
        <input type="checkbox" checked={layers.flip === true} onChange={(e) => onLayers({ ...layers, flip: e.target.checked })} />
        <span>Lật mô hình</span>
      </label>
      <ol className="maker-layer-list">
        {palette.map((c, i) => (
          <li key={i} className="maker-layer" data-count={c.n ?? ""}>
            <strong>{i + 1}</strong>
            <span className="maker-swatch" style={{ background: layers.colors?.[i] ?? c.hex }} />
            <span className="maker-count">{`${c.n ?? 0} px`}</span>
            <label className="maker-field">
              <span>Màu tầng</span>
              <ColorInput value={layers.colors?.[i] ?? c.hex} onChange={(e) => set("colors", i, e.target.value)} />
            </label>
            <label className="maker-field">
              <span>Độ cao tầng</span>
              <input
                type="number"
                min={0.05}
                max={20}
                step={0.1}
                disabled={values.artMode !== "noi"}
                placeholder={String(values.artH ?? "")}
                value={layers.heights?.[`c${i}`] ?? ""}
                onChange={(e) => set("heights", `c${i}`, e.target.value === "" ? undefined : Number(e.target.value))}
              />
            </label>
            <label className="maker-field">
              <span>Đầu / slot in tầng</span>
              <select value={String(layers.slots?.[i] ?? Math.min(i + 1, maxSlot))} onChange={(e) => set("slots", i, Number(e.target.value))}>
                {Array.from({ length: maxSlot }, (_, s) => (
                  <option key={s} value={s + 1}>
                    {s + 1}
                  </option>
                ))}
              </select>
            </label>
            <label className="maker-field">
              <span>Bo cạnh tầng</span>
              <select
                value={bevel(i)?.shape ?? "khong"}
                onChange={(e) => set("bevels", `c${i}`, { r: bevel(i)?.r ?? 0.6, shape: e.target.value, seg: 3 })}
              >
                {BEVEL_SHAPES.map(([v, label]) => (
                  <option key={v} value={v}>
                    {label}
                  </option>
                ))}
              </select>
            </label>
            <label className="maker-field">
              <span>Bán kính bo tầng</span>
              <input
                type="number"
                min={0}
                max={3}
                step={0.1}
                value={bevel(i)?.r ?? 0}
                onChange={(e) =>
                  set("bevels", `c${i}`, { r: numberOr(e.target.value, 0), shape: bevel(i)?.shape ?? "tron", seg: 3 })
                }
              />
            </label>
          </li>
        ))}
      </ol>
    </details>
  );
}

export const SIDES = [
  ["right", "Bên phải"],
  ["left", "Bên trái"],
  ["top", "Phía trên"],
  ["bottom", "Phía dưới"],
  ["on", "Trên ảnh"],
];
// The ranges the builders take (outside them a build is refused); the last four are clamped as they
// are typed, so that a value the builders refuse cannot be entered. The others start above a
// first digit's reach (a size of 12 is typed through 1) and are left to the builders' refusal.
export const TEXT_NUMBERS = [
  ["size", "Cỡ chữ Maker (mm)", 2, 40],
  ["textH", "Cao chữ Maker", 0.2, 6],
  ["gap", "Khoảng cách ảnh và chữ", -8, 20],
  ["curve", "Độ cong chữ Maker", -100, 100, true],
  ["track", "Giãn chữ Maker", -15, 60],
  ["lineGap", "Giãn dòng Maker", 0.5, 3],
  ["plateW", "Viền đế chữ Maker", 0.3, 6],
  ["plateH", "Dày đế chữ Maker", 0.6, 8],
  ["offX", "Dịch chữ Maker X", -400, 400, true],
  ["offY", "Dịch chữ Maker Y", -400, 400, true],
  ["plateSmooth", "Bo viền đế chữ Maker", 0, 4, true],
];
const clampTo = (min, max) => (v) => Math.min(max, Math.max(min, v));

export function textSection({ text, desktop, onText, onComposing }) {
  return (
    <details key="maker-text" className="maker-text" {...tool}>
      <summary>Chữ ghép vào ảnh</summary>
      <label className="maker-field">
        <span>Chữ Maker</span>
        <input
          type="text"
          maxLength={200}
          value={text.s}
          onChange={(e) => onText({ s: e.target.value.slice(0, 200) }, "text:s")}
          onCompositionStart={() => onComposing(true)}
          onCompositionEnd={() => onComposing(false)}
        />
      </label>
      <label className="maker-field">
        <span>Font chữ Maker</span>
        <FontPicker fonts={TEXT_CATALOG.fonts} allowInstalled={desktop} value={text.font} onValueChange={(font) => onText({ font }, "")} aria-label="Font chữ Maker" />
      </label>
      <label className="maker-field">
        <span>Vị trí chữ Maker</span>
        <select value={text.side} onChange={(e) => onText({ side: e.target.value }, "")}>
          {SIDES.map(([v, label]) => (
            <option key={v} value={v}>
              {label}
            </option>
          ))}
        </select>
      </label>
      {TEXT_NUMBERS.map(([key, label, min, max, clamped]) => (
        <label key={key} className="maker-field">
          <span>{label}</span>
          <input
            type="number"
            step={0.1}
            min={min}
            max={max}
            value={text[key]}
            onChange={(e) => {
              const value = numberOr(e.target.value, text[key]);
              onText({ [key]: clamped ? clampTo(min, max)(value) : value }, "");
            }}
          />
        </label>
      ))}
      <label className="maker-field maker-check">
        <input type="checkbox" checked={text.plateOn === true} onChange={(e) => onText({ plateOn: e.target.checked }, "")} />
        <span>Đế chữ Maker</span>
      </label>
    </details>
  );
}

export function importedModel({ mesh, onFile, onRemove }) {
  return (
    <details key="maker-import" className="maker-import" {...tool}>
      <summary>Mô hình bổ sung</summary>
      <label className="maker-field">
        <span>Mô hình bổ sung STL / OBJ</span>
        <FileButton bare label="Chọn tệp STL / OBJ" fileName={mesh?.name} empty={!mesh} accept=".stl,.obj" onChange={onFile} />
      </label>
      {mesh && (
        <p className="maker-note">
          {mesh.name}{" "}
          <button type="button" className="button" onClick={onRemove}>
            Bỏ mô hình nhập
          </button>
        </p>
      )}
    </details>
  );
}

const two = (n) => (Number.isFinite(Number(n)) ? Number(n).toFixed(2) : "");

export function clickyAssembly({ assembly, result, press, transparent, onAssembly, onPress, onTransparent }) {
  const move = (key, value) => onAssembly({ ...assembly, [key]: value });
  const fit = result?.fit;
  return (
    <details key="maker-clicky" className="maker-clicky">
      <summary>Lắp thử clicky · switch MX</summary>
      <label className="maker-field maker-check">
        <input type="checkbox" checked={assembly !== null} onChange={(e) => onAssembly(e.target.checked ? { x: 0, y: 0, z: 0, xoay: 0, lat: false } : null)} />
        <span>Dựng cảnh lắp ráp có switch tham chiếu</span>
      </label>
      {assembly &&
        ["x", "y", "z"].map((axis) => (
          <label key={axis} className="maker-field">
            <span>{`Dịch switch ${axis.toUpperCase()} (mm)`}</span>
            <input type="number" min={-20} max={20} step={0.1} value={assembly[axis]} onChange={(e) => move(axis, numberOr(e.target.value, 0))} />
          </label>
        ))}
      {assembly && (
        <>
          <label className="maker-field">
            <span>Xoay switch (độ)</span>
            <input type="number" min={-360} max={360} value={assembly.xoay} onChange={(e) => move("xoay", numberOr(e.target.value, 0))} />
          </label>
          <label className="maker-field maker-check">
            <input type="checkbox" checked={assembly.lat} onChange={(e) => move("lat", e.target.checked)} />
            <span>Lật switch</span>
          </label>
        </>
      )}
      {fit && (
        <>
          <label className="maker-field">
            <span>Nhấn thử (mm)</span>
            <input type="number" min={0} max={Number(fit.nhanMax) || 0} step={0.05} value={press} onChange={(e) => onPress(numberOr(e.target.value, 0))} />
          </label>
          <label className="maker-field maker-check">
            <input type="checkbox" checked={transparent} onChange={(e) => onTransparent(e.target.checked)} />
            <span>Xuyên thấu cap / khay</span>
          </label>
          <p className="maker-note">
            {`Đỡ tại: ${fit.chan}. Lệch vai: ${two(fit.lechVai)} mm. Chân kim loại chạm: ${two(fit.chanKimLoai)} mm.`}
            {fit.vuong ? ` ${fit.vuong}` : ""}
          </p>
        </>
      )}
    </details>
  );
}
