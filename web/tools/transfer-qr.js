// The payload of a Vietnamese bank-transfer QR code: an EMVCo merchant-presented code in the
// NAPAS VietQR profile (account transfer to a bank BIN), closed by a CRC-16/CCITT-FALSE.

// CRC-16/CCITT-FALSE: initial 0xFFFF, polynomial 0x1021, no reflection, no final XOR.
export function crc16CcittFalse(bytes) {
  let crc = 0xffff;
  for (const byte of bytes) {
    crc ^= byte << 8;
    for (let bit = 0; bit < 8; bit += 1) crc = crc & 0x8000 ? ((crc << 1) ^ 0x1021) & 0xffff : (crc << 1) & 0xffff;
  }
  return crc;
}

// Banking apps show the content as plain ASCII; anything else may be dropped or refused by the
// receiving bank, so the text is reduced to what survives everywhere.
export function transferContent(text) {
  return String(text ?? "")
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .replace(/đ/g, "d")
    .replace(/Đ/g, "D")
    .replace(/[^a-zA-Z0-9 ._-]/g, "")
    .slice(0, 25);
}

export function field(id, value) {
  if (value.length > 99) throw new Error("Trường QR quá dài");
  return id + String(value.length).padStart(2, "0") + value;
}

const BAD_INPUT = "BIN, tài khoản hoặc số tiền không hợp lệ";
const BAD_ACCOUNT = "BIN hoặc số tài khoản không hợp lệ";

const goodAccount = (bin, account) =>
  typeof bin === "string" && /^\d{6}$/.test(bin) && typeof account === "string" && /^\d{1,19}$/.test(account);

// Point of initiation "12" (a code for one payment, with its amount) or "11" (a reusable code
// without an amount, the payer types it).
function payload(initiation, bin, account, amountText, content) {
  const accountInfo = field("00", "A000000727") + field("01", field("00", bin) + field("01", account)) + field("02", "QRIBFTTA");
  const text = transferContent(content);
  const body =
    field("00", "01") + field("01", initiation) + field("38", accountInfo) + field("53", "704") +
    (amountText ? field("54", amountText) : "") +
    field("58", "VN") + (text ? field("62", field("08", text)) : "") + "6304";
  const crc = crc16CcittFalse(new TextEncoder().encode(body));
  return body + crc.toString(16).toUpperCase().padStart(4, "0");
}

export function transferPayload(bin, account, amount, content) {
  const amountText = typeof amount === "number" ? String(amount) : String(amount ?? "");
  const good =
    goodAccount(bin, account) &&
    /^[1-9]\d{0,12}$/.test(amountText) && (typeof amount !== "number" || Number.isSafeInteger(amount));
  if (!good) throw new Error(BAD_INPUT);
  return payload("12", bin, account, amountText, content);
}

// The code printed on an object: the account only, reusable for any amount.
export function accountPayload(bin, account, content) {
  if (!goodAccount(bin, account)) throw new Error(BAD_ACCOUNT);
  return payload("11", bin, account, "", content);
}
