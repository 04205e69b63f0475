// The workshop tools: the tool workspace, and the bank picker and transfer QR that other pages'
// settings reuse.
export { ToolWorkspace } from "./ToolWorkspace.jsx";
export { BankPicker } from "./BankPicker.jsx";
export { BANKS, bankByBin, searchBanks } from "./banks.js";
export { transferPayload, transferContent } from "./transfer-qr.js";
export { qrImage } from "./qr-image.js";
