// What a transfer QR sends, written under it, so the customer can check the bank, the account and
// the amount before scanning.
import { bankButtonText } from "./banks.js";
import { formatVnd } from "./money.js";

export function QrCaption({ bin, account, amount }) {
  return (
    <figcaption className="quote-qr-caption">
      <span>{bankButtonText(bin)}</span>
      <span>{`STK ${account}`}</span>
      <strong>{formatVnd(amount)}</strong>
    </figcaption>
  );
}
