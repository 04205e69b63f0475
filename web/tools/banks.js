// The banks a transfer QR can name: the public NAPAS directory (BIN, code, short and full name).
import directory from "../../data/banks.json" with { type: "json" };

export const BANKS = directory.banks;
export const BANK_DIRECTORY_DATE = directory.directoryDate;

export const bankByBin = (bin) => BANKS.find((bank) => bank.bin === bin) ?? null;

// Lower case without diacritics, so "vietcom" and "ngoai thuong" find what the user means.
export const foldSearch = (text) =>
  String(text).toLowerCase().normalize("NFD").replace(/[\u0300-\u036f]/g, "").replace(/đ/g, "d");

export function searchBanks(query, banks = BANKS) {
  const needle = foldSearch(query.trim());
  if (needle === "") return banks;
  return banks.filter((b) => foldSearch([b.shortName, b.name, b.code, b.bin].join(" ")).includes(needle));
}

export function bankButtonText(bin) {
  if (!bin) return "Chọn ngân hàng";
  const bank = bankByBin(bin);
  return bank ? bank.shortName : "Ngân hàng đã lưu (" + bin + ")";
}

// Where the list opens: below the button when 220 px are free there or below has more room,
// else above; 100 to 340 px tall, at least 290 px wide, kept inside the window.
export function placeBankList(button, viewport) {
  const margin = 8;
  const width = Math.min(Math.max(button.width, 290), viewport.width - 2 * margin);
  const below = viewport.height - button.bottom - margin;
  const above = button.top - margin;
  const down = below >= 220 || below > above;
  const height = Math.max(100, Math.min(340, (down ? below : above) - 4));
  const left = Math.max(margin, Math.min(button.left, viewport.width - width - margin));
  const top = down ? Math.min(button.bottom + 4, viewport.height - height - margin) : Math.max(margin, button.top - 4 - height);
  return { left, top, width, height };
}
