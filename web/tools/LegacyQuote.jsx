// "Công thức bản cũ": the shop's long-standing price sheet, with its materials store, shop details,
// quote history, transfer QR, backup and import of older data.
import { FileButton } from "../shell/FileButton.jsx";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { BankPicker } from "./BankPicker.jsx";
import { MaterialsPanel, materialLabel } from "./MaterialsPanel.jsx";
import { formatVnd } from "./money.js";
import { qrImage } from "./qr-image.js";
import { LEGACY_DEFAULTS, LEGACY_LABELS, isValid, legacyQuote } from "./quote-calc.js";
import { legacyProblems, problemsByKey } from "./quote-problems.js";
import { QrCaption } from "./QrCaption.jsx";
import {
  DEFAULT_SHOP, KEYS, addHistory, backupFile, checkHistory, checkLegacyInput, checkMaterials, checkShop, legacyQuoteFile,
  loadStored, parseImport, storeValue,
} from "./quote-store.js";
import { NumberField, TextField, ToolBar, errorText, numbersOf, printSheet, readFile, textsOf, useToolHistory } from "./tool-kit.jsx";
import { LEGACY_START, captureLegacy, legacyFromTemplate } from "./tool-templates.js";
import { transferPayload } from "./transfer-qr.js";

const STORAGE_FAILED = "Chưa lưu được dữ liệu trên máy. Hãy xuất file sao lưu.";

function initialState(storage) {
  return {
    form: textsOf(loadStored(storage, KEYS.legacy, checkLegacyInput, LEGACY_DEFAULTS)),
    materials: loadStored(storage, KEYS.materials, checkMaterials, []),
    shop: loadStored(storage, KEYS.shop, checkShop, { ...DEFAULT_SHOP }),
    history: loadStored(storage, KEYS.history, checkHistory, []),
  };
}

export function LegacyQuote({ exporter, storage = globalThis.localStorage }) {
  const start = useMemo(() => initialState(storage), [storage]);
  const [form, setForm] = useState(start.form);
  const [materials, setMaterials] = useState(start.materials);
  const [shop, setShop] = useState(start.shop);
  const [history, setHistory] = useState(start.history);
  const [customer, setCustomer] = useState(LEGACY_START.customer);
  const [content, setContent] = useState(LEGACY_START.content);
  const [materialId, setMaterialId] = useState("");
  const [qr, setQr] = useState(null);
  const [alert, setAlert] = useState("");
  const sheetRef = useRef(null);

  const input = numbersOf(form);
  let result = null;
  try {
    result = legacyQuote(input);
  } catch {
    result = null;
  }

  const problems = result ? [] : legacyProblems(input);
  const invalid = problemsByKey(problems);

  const value = useMemo(() => ({ form, customer, content }), [form, customer, content]);
  const apply = useCallback((v) => {
    setForm(v.form);
    setCustomer(v.customer);
    setContent(v.content);
  }, []);
  const { history: edits, onChangeCapture, newStep } = useToolHistory("quote-legacy", value, apply);
  // The shop details of a template replace the stored ones; the chosen material no longer applies.
  const applyTemplate = (doc) => {
    newStep();
    const next = legacyFromTemplate(doc);
    apply(next);
    if (next.shop) setShop(next.shop);
    setMaterialId("");
  };

  useEffect(() => {
    const okInput = !isValid(checkLegacyInput, input) || storeValue(storage, KEYS.legacy, checkLegacyInput(input));
    const ok = okInput && storeValue(storage, KEYS.materials, materials) && storeValue(storage, KEYS.shop, shop) && storeValue(storage, KEYS.history, history);
    setAlert((a) => (ok ? (a === STORAGE_FAILED ? "" : a) : STORAGE_FAILED));
  }, [form, materials, shop, history, storage]); // form stands for input, rebuilt on every render

  // A QR code belongs to one amount, account and content; any change drops it.
  const qrKey = JSON.stringify([form, shop.bin, shop.account, content]);
  const shownQr = qr?.key === qrKey ? qr.url : null;

  const setField = (key) => (v) => {
    setForm((f) => ({ ...f, [key]: v }));
    if (key === "pricePerKg") setMaterialId("");
  };
  const chooseMaterial = (id) => {
    setMaterialId(id);
    const m = materials.find((x) => x.id === id);
    if (m) setForm((f) => ({ ...f, pricePerKg: String(m.pricePerKg) }));
  };
  const changeMaterials = (list) => {
    setMaterials(list);
    // Only an in-stock material can stay chosen: the list no longer offers one out of stock.
    const chosen = list.find((m) => m.id === materialId && m.inStock);
    if (chosen) setForm((f) => (f.pricePerKg === String(chosen.pricePerKg) ? f : { ...f, pricePerKg: String(chosen.pricePerKg) }));
    else if (materialId) setMaterialId("");
  };

  const makeQr = async () => {
    try {
      const payload = transferPayload(shop.bin, shop.account, result?.customerTotal, content);
      setQr({ key: qrKey, url: await qrImage(payload), payload, bin: shop.bin, account: shop.account, amount: result?.customerTotal });
      setAlert("");
    } catch (error) {
      setAlert(errorText(error));
    }
  };

  const saveQuote = async () => {
    if (!result) return;
    try {
      const p = checkLegacyInput(input);
      setHistory((h) => addHistory(h, { customer, note: content, input: p }));
      await exporter.saveJson(legacyQuoteFile({ customer, note: content, input: p, result }), "bao-gia-cu.kvrquote");
    } catch (error) {
      setAlert(errorText(error));
    }
  };

  const saveBackup = async () => {
    try {
      const p = isValid(checkLegacyInput, input) ? input : LEGACY_DEFAULTS;
      await exporter.saveJson(backupFile({ materials, input: p, shop, history }), "kho-nhua-bao-gia.json");
    } catch (error) {
      setAlert(errorText(error));
    }
  };

  const importFile = async (event) => {
    const file = event.target.files?.[0];
    event.target.value = "";
    if (!file) return;
    try {
      if (file.size > 4 * 1024 * 1024) throw new Error("Tệp vượt 4 MB");
      const data = parseImport(await readFile(file, "readAsText"), file.size);
      if (data.materials) setMaterials(data.materials);
      if (data.input || data.settings) setForm((f) => ({ ...f, ...textsOf({ ...data.input, ...data.settings }) }));
      if (data.input) {
        setCustomer(data.customer);
        setContent(data.note);
      }
      if (data.history) setHistory(data.history);
      if (data.shop) setShop(data.shop);
      setAlert("");
    } catch (error) {
      setAlert(errorText(error));
    }
  };

  const restore = (entry) => {
    setForm(textsOf(entry.input));
    setCustomer(entry.customer);
    setContent(entry.note);
  };

  const inStock = materials.filter((m) => m.inStock);
  return (
    <div className="quote-layout" onChangeCapture={onChangeCapture}>
      <div className="tool-controls">
        <ToolBar history={edits} app="quote-legacy" capture={() => captureLegacy({ form, customer, content, shop })} apply={applyTemplate} />
        <section className="tool-section">
          <h3>Thông số in</h3>
          <label className="tool-field">
            <span>Vật liệu trong kho</span>
            <select value={materialId} onChange={(e) => chooseMaterial(e.target.value)}>
              <option value="">Nhập đơn giá trực tiếp</option>
              {inStock.map((m) => <option key={m.id} value={m.id}>{materialLabel(m)}</option>)}
            </select>
          </label>
          <div className="tool-grid">
            {Object.keys(LEGACY_DEFAULTS).map((key) => (
              <NumberField key={key} label={LEGACY_LABELS[key]} value={form[key]} onChange={setField(key)} max={key === "minutes" ? 59 : undefined}
                invalid={Boolean(invalid[key])} />
            ))}
          </div>
          <TextField label="Khách hàng" value={customer} onChange={setCustomer} />
          <TextField label="Nội dung" value={content} onChange={setContent} />
        </section>
        <details className="tool-section">
          <summary>Thông tin cửa hàng</summary>
          <TextField label="Tên cửa hàng" value={shop.name} onChange={(v) => setShop((s) => ({ ...s, name: v }))} />
          <TextField label="Số điện thoại" value={shop.phone} onChange={(v) => setShop((s) => ({ ...s, phone: v }))} />
          <TextField label="Ghi chú cửa hàng" value={shop.notes} onChange={(v) => setShop((s) => ({ ...s, notes: v }))} />
          <div className="tool-field">
            <span>Ngân hàng</span>
            <BankPicker value={shop.bin} onChange={(bin) => setShop((s) => ({ ...s, bin }))} />
          </div>
          <TextField label="Số tài khoản" value={shop.account} inputMode="numeric" maxLength={19} onChange={(v) => setShop((s) => ({ ...s, account: v }))} />
        </details>
        <MaterialsPanel materials={materials} onChange={changeMaterials} />
        <section className="tool-section tool-actions">
          <FileButton label="Nhập kho nhựa / dữ liệu cũ" showName={false} accept=".json,.kvrquote,application/json" onChange={importFile} />
          <button type="button" className="button" onClick={saveBackup}>Xuất kho và cài đặt</button>
        </section>
        <details className="tool-section">
          <summary>Lịch sử báo giá ({history.length})</summary>
          <ul className="quote-history">
            {history.map((entry) => (
              <li key={entry.id}>
                <button type="button" className="link-button" onClick={() => restore(entry)}>
                  {[entry.note, entry.customer, new Date(entry.date).toLocaleString("vi-VN")].filter(Boolean).join(" · ")}
                </button>
              </li>
            ))}
          </ul>
        </details>
      </div>
      <div className="quote-sheet-column">
        <article className="quote-sheet" ref={sheetRef}>
          <header>
            <strong>{shop.name}</strong>
            <h2>BÁO GIÁ IN 3D</h2>
            <p>{customer || "Khách hàng"}</p>
            <p>{content}</p>
          </header>
          {result ? (
            <table>
              <tbody>
                <tr><th>Nhựa</th><td>{formatVnd(Math.round(result.materialCost))}</td></tr>
                <tr><th>Điện</th><td>{formatVnd(Math.round(result.electricityCost))}</td></tr>
                <tr><th>Khấu hao</th><td>{formatVnd(Math.round(result.depreciationCost))}</td></tr>
                <tr><th>Chi phí nội bộ</th><td>{formatVnd(result.internalTotal)}</td></tr>
                <tr><th>Phụ phí</th><td>{formatVnd(input.extraFee)}</td></tr>
                <tr className="quote-total"><th>Giá khách hàng</th><td>{formatVnd(result.customerTotal)}</td></tr>
              </tbody>
            </table>
          ) : (
            <div className="quote-invalid" role="status">
              <p>Kiểm tra thông số; số phút từ 0 đến 59.</p>
              <ul className="quote-problems">{problems.map((p) => <li key={p.key ?? "total"}>{p.message}</li>)}</ul>
            </div>
          )}
          {shownQr && (
            <figure className="quote-qr-figure">
              <img className="quote-qr" src={shownQr} width="256" height="256" alt="QR thanh toán" />
              <QrCaption bin={qr.bin} account={qr.account} amount={qr.amount} />
            </figure>
          )}
          <footer>
            {shop.notes && <p>{shop.notes}</p>}
            {shop.phone && <p>{shop.phone}</p>}
          </footer>
        </article>
        <div className="tool-actions">
          <button type="button" className="button primary" disabled={!result} onClick={makeQr}>QR thanh toán báo giá</button>
          <button type="button" className="button" onClick={() => printSheet(sheetRef.current)}>In báo giá / PDF</button>
          <button type="button" className="button" disabled={!result} onClick={saveQuote}>Lưu vào lịch sử và xuất file</button>
        </div>
        <p className="tool-note">Chi phí làm tròn 1.000đ × 2,25 + phụ phí; giá cuối làm tròn lên 1.000đ.</p>
        {alert && <p className="tool-alert" role="alert">{alert}</p>}
      </div>
    </div>
  );
}
