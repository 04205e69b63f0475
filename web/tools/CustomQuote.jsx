// "Tính giá tùy chỉnh": cost plus markup over a whole print batch, with its own transfer QR.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { formatVnd } from "./money.js";
import { qrImage } from "./qr-image.js";
import { BankPicker } from "./BankPicker.jsx";
import { CUSTOM_DEFAULTS, CUSTOM_LABELS, customQuote } from "./quote-calc.js";
import { customProblems, problemsByKey } from "./quote-problems.js";
import { QrCaption } from "./QrCaption.jsx";
import { KEYS, checkCustomInput, customQuoteFile, loadStored, storeValue } from "./quote-store.js";
import { NumberField, TextField, ToolBar, errorText, numbersOf, printSheet, textsOf, useToolHistory } from "./tool-kit.jsx";
import { CUSTOM_START, captureCustom, customFromTemplate } from "./tool-templates.js";
import { transferPayload } from "./transfer-qr.js";

export function CustomQuote({ exporter, storage = globalThis.localStorage }) {
  const [form, setForm] = useState(() => textsOf(loadStored(storage, KEYS.custom, checkCustomInput, CUSTOM_DEFAULTS)));
  const [customer, setCustomer] = useState(CUSTOM_START.customer);
  const [product, setProduct] = useState(CUSTOM_START.product);
  const [bin, setBin] = useState(CUSTOM_START.bin);
  const [account, setAccount] = useState(CUSTOM_START.account);
  const [qr, setQr] = useState(null);
  const [alert, setAlert] = useState("");
  const sheetRef = useRef(null);

  const input = numbersOf(form);
  let result = null;
  try {
    result = customQuote(input);
  } catch {
    result = null;
  }

  const problems = result ? [] : customProblems(input);
  const invalid = problemsByKey(problems);

  const value = useMemo(() => ({ form, customer, product, bin, account }), [form, customer, product, bin, account]);
  const apply = useCallback((v) => {
    setForm(v.form);
    setCustomer(v.customer);
    setProduct(v.product);
    setBin(v.bin);
    setAccount(v.account);
  }, []);
  const { history, onChangeCapture, newStep } = useToolHistory("quote-custom", value, apply);
  const applyTemplate = (doc) => {
    newStep();
    apply(customFromTemplate(doc));
    setAlert("");
  };

  useEffect(() => {
    if (result) storeValue(storage, KEYS.custom, checkCustomInput(input));
  }, [form, storage]); // input and result are rebuilt from form on every render

  const qrKey = JSON.stringify([form, bin, account, product]);
  const shownQr = qr?.key === qrKey ? qr.url : null;

  const makeQr = async () => {
    try {
      const payload = transferPayload(bin.trim(), account.trim(), result?.total, product);
      setQr({ key: qrKey, url: await qrImage(payload, { margin: 2 }), payload, bin: bin.trim(), account: account.trim(), amount: result?.total });
      setAlert("");
    } catch (error) {
      setAlert(errorText(error));
    }
  };

  const saveQuote = async () => {
    try {
      await exporter.saveJson(customQuoteFile({ customer, product, input: checkCustomInput(input), result }), "bao-gia.kvrquote");
    } catch (error) {
      setAlert(errorText(error));
    }
  };

  const setField = (key) => (v) => setForm((f) => ({ ...f, [key]: v }));
  return (
    <div className="quote-layout" onChangeCapture={onChangeCapture}>
      <div className="tool-controls">
        <ToolBar history={history} app="quote-custom" capture={() => captureCustom(value)} apply={applyTemplate} />
        <section className="tool-section">
          <h3>Chi phí của mẻ in</h3>
          <div className="tool-grid">
            {Object.keys(CUSTOM_DEFAULTS).map((key) => (
              <NumberField key={key} label={CUSTOM_LABELS[key]} value={form[key]} onChange={setField(key)} step={key === "quantity" ? 1 : "any"}
                min={key === "quantity" ? 1 : 0} invalid={Boolean(invalid[key])} />
            ))}
          </div>
          <TextField label="Khách hàng" value={customer} onChange={setCustomer} />
          <TextField label="Sản phẩm" value={product} onChange={setProduct} />
        </section>
        <section className="tool-section">
          <h3>Chuyển khoản</h3>
          <div className="tool-field">
            <span>Mã BIN ngân hàng</span>
            <BankPicker value={bin.trim()} onChange={setBin} />
          </div>
          <TextField label="Số tài khoản" value={account} inputMode="numeric" maxLength={19} onChange={setAccount} />
          <button type="button" className="button primary" disabled={!result} onClick={makeQr}>Tạo QR chuyển khoản</button>
          <p className="tool-note">QR tạo cục bộ. Kiểm tra tên người nhận và số tiền khi quét.</p>
        </section>
      </div>
      <div className="quote-sheet-column">
        <article className="quote-sheet" ref={sheetRef}>
          <header>
            <strong>TARNEK 3D</strong>
            <h2>BÁO GIÁ IN 3D</h2>
            <p>Khách hàng: {customer || "—"}</p>
            <p>{product}</p>
          </header>
          {result ? (
            <table>
              <tbody>
                <tr><th>Số lượng</th><td>{input.quantity}</td></tr>
                <tr><th>Chi phí nhựa</th><td>{formatVnd(result.material)}</td></tr>
                <tr><th>Điện năng</th><td>{formatVnd(result.energy)}</td></tr>
                <tr><th>Khấu hao máy</th><td>{formatVnd(result.machine)}</td></tr>
                <tr><th>Công hoàn thiện</th><td>{formatVnd(input.labor)}</td></tr>
                {input.other > 0 && <tr><th>Chi phí khác</th><td>{formatVnd(input.other)}</td></tr>}
                <tr><th>Tổng chi phí</th><td>{formatVnd(result.cost)}</td></tr>
                <tr><th>Đơn giá</th><td>{formatVnd(result.unitPrice)}</td></tr>
                <tr className="quote-total"><th>Tổng thanh toán</th><td>{formatVnd(result.total)}</td></tr>
              </tbody>
            </table>
          ) : (
            <div className="quote-invalid" role="status">
              <p>Hãy nhập số hợp lệ, số lượng tối thiểu 1.</p>
              <ul className="quote-problems">{problems.map((p) => <li key={p.key ?? "total"}>{p.message}</li>)}</ul>
            </div>
          )}
          {shownQr && (
            <figure className="quote-qr-figure">
              <img className="quote-qr" src={shownQr} width="256" height="256" alt="QR chuyển khoản" />
              <QrCaption bin={qr.bin} account={qr.account} amount={qr.amount} />
            </figure>
          )}
        </article>
        <div className="tool-actions">
          <button type="button" className="button" onClick={() => printSheet(sheetRef.current)}>In / lưu PDF</button>
          <button type="button" className="button" disabled={!result} onClick={saveQuote}>Lưu báo giá</button>
        </div>
        <p className="tool-note">Khối lượng và thời gian là tổng của cả mẻ; đơn giá = tổng thanh toán / số lượng.</p>
        {alert && <p className="tool-alert" role="alert">{alert}</p>}
      </div>
    </div>
  );
}
