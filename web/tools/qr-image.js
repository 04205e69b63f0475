// The QR image of a payload, drawn by node-qrcode as a PNG data address of 256 px.
import QRCode from "qrcode";

export function qrImage(payload, { margin } = {}) {
  const options = { width: 256, errorCorrectionLevel: "M" };
  if (margin !== undefined) options.margin = margin;
  return QRCode.toDataURL(payload, options);
}
