// The banks a transfer QR can name: the public NAPAS directory (BIN, code, short and full name).
import directory from "../../data/banks.json" with { type: "json" };

export const BANKS = directory.banks;
export const BANK_DIRECTORY_DATE = directory.directoryDate;

export const bankByBin = (bin) => BANKS.find((bank) => bank.bin === bin) ?? null;

// Lower case without diacritics, so "vietcom" and "ngoai thuong" find what the user means.
export const foldSearch = (text) =>
  String(text).toLowerCase().normalize("NFD").replace(/[\u0300-\u036f]/g, "").replace(/đ/g, "d");

const squeeze = (text) => text.replace(/\s+/g, "");

// How well a bank answers a folded query; null when it does not. A bank matches when its short
// name, name, code and BIN contain the query as typed, or with the blanks left out ("mb bank" is
// MBBank, "vietcom bank" Vietcombank), or have a word beginning with each word of it. A short name or code that is
// or begins with the query comes first, so "mb" lists MBBank before CIMB.
function bankRank(bank, needle) {
  const haystack = foldSearch([bank.shortName, bank.name, bank.code, bank.bin].join(" "));
  const words = needle.split(/\s+/).filter(Boolean);
  const starts = haystack.split(/\s+/);
  const tight = squeeze(needle);
  const matches =
    haystack.includes(needle) || squeeze(haystack).includes(tight) || words.every((w) => starts.some((h) => h.startsWith(w)));
  if (!matches) return null;
  const names = [bank.shortName, bank.code].map((n) => squeeze(foldSearch(n)));
  if (names.some((n) => n === tight)) return 0;
  if (names.some((n) => n.startsWith(tight))) return 1;
  if (names.some((n) => n.includes(tight))) return 2;
  return 3;
}

export function searchBanks(query, banks = BANKS) {
  const needle = foldSearch(query.trim()).replace(/\s+/g, " ");
  if (needle === "") return banks;
  return banks
    .map((bank, index) => ({ bank, index, rank: bankRank(bank, needle) }))
    .filter((m) => m.rank !== null)
    .sort((a, b) => a.rank - b.rank || a.index - b.index)
    .map((m) => m.bank);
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
