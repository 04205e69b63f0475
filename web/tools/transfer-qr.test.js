// The transfer QR checked from outside: zbar reads the picture, Python's binascii recomputes the
// CRC and an independent VietQR decoder reads bank, account and amount back. The tools are part
// of the test set-up (tools/install-deps.sh); a missing one fails the test rather than skipping it.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { QRPay } from "vietnam-qr-pay";
import { qrImage } from "./qr-image.js";
import { accountPayload, crc16CcittFalse, transferContent, transferPayload } from "./transfer-qr.js";

const dir = mkdtempSync(path.join(tmpdir(), "kvr-qr-"));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

const refusal = (...args) => {
  try {
    transferPayload(...args);
  } catch (e) {
    return e.message;
  }
  return null;
};

const pythonCrc = (text) =>
  execFileSync("python3", ["-c", "import binascii,sys; print('%04X' % binascii.crc_hqx(sys.argv[1].encode(), 0xFFFF))", text], { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] }).trim();

async function scan(payload, margin) {
  const url = await qrImage(payload, { margin });
  const file = path.join(dir, `qr-${margin ?? "d"}.png`);
  writeFileSync(file, Buffer.from(url.replace(/^data:image\/png;base64,/, ""), "base64"));
  const size = execFileSync("identify", ["-format", "%wx%h", file], { encoding: "utf8" });
  const text = execFileSync("zbarimg", ["--quiet", "--raw", "-Sdisable", "-Sqrcode.enable", file], { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
  return { size, text: text.replace(/\n$/, "") };
}

describe("CRC-16/CCITT-FALSE", () => {
  it("of the digits 1 to 9 is 29B1", () => {
    expect(crc16CcittFalse(new TextEncoder().encode("123456789"))).toBe(0x29b1);
  });
});

describe("transfer content", () => {
  it.each([
    ["Đơn hàng số 12, đặt cọc!", "Don hang so 12 dat coc"],
    ["In 3D", "In 3D"],
    ["a_b-c.d/e:f", "a_b-c.def"],
    ["Móc khóa in 3D cho cửa hàng Varnok", "Moc khoa in 3D cho cua ha"],
    ["😀 ", " "],
  ])("%s -> %s", (input, output) => {
    expect(transferContent(input)).toBe(output);
  });
});

describe("transfer payload", () => {
  it.each([
    ["without content there is no field 62", ["970436", "0123456789", 55380, ""],
      "00020101021238540010A00000072701240006970436011001234567890208QRIBFTTA530370454055538058" + "02VN6304"],
    ["content goes to field 62 / 08", ["970418", "12345", 391000, "Báo giá đ"],
      "00020101021238490010A00000072701190006970418010512345" + "0208QRIBFTTA5303704540639100058" + "02VN62130809Bao gia d6304"],
  ])("%s", (_, args, body) => {
    const payload = transferPayload(...args);
    expect(payload.slice(0, -4)).toBe(body);
    expect(payload.slice(-4)).toBe(pythonCrc(body));
  });

  it.each([
    [["97043", "1", 1, ""]],
    [["970436", "", 1, ""]],
    [["970436", "12345678901234567890", 1, ""]],
    [["970436", "12a", 1, ""]],
    [["970436", "1", 0, ""]],
    [["970436", "1", 1.5, ""]],
    [["970436", "1", 10_000_000_000_000, ""]],
  ])("refuses %j", (args) => {
    expect(refusal(...args)).toBe("BIN, tài khoản hoặc số tiền không hợp lệ");
  });

  it("agrees with an independent VietQR encoder and decoder", () => {
    const payload = transferPayload("970415", "1234567890123456789", 9_999_999_999_999, "In 3D");
    const decoded = new QRPay(payload);
    expect(decoded.isValid).toBe(true);
    expect(decoded.consumer).toMatchObject({ bankBin: "970415", bankNumber: "1234567890123456789" });
    expect(decoded.amount).toBe("9999999999999");
    expect(decoded.additionalData.purpose).toBe("In 3D");
    expect(QRPay.initVietQR({ bankBin: "970415", bankNumber: "1234567890123456789", amount: "9999999999999", purpose: "In 3D" }).build()).toBe(payload);
  });
});

describe("account payload", () => {
  it.each([
    ["without content", ["970448", "0123456789", ""],
      "00020101021138540010A00000072701240006970448011001234567890208QRIBFTTA530370458" + "02VN6304", ""],
    ["with content", ["970436", "1234", "Móc khóa"],
      "00020101021138480010A00000072701180006970436010412340208QRIBFTTA530370458" + "02VN62120808Moc khoa6304", "Moc khoa"],
  ])("is a reusable code without an amount, %s", (_, args, body, purpose) => {
    const payload = accountPayload(...args);
    expect(payload.slice(0, -4)).toBe(body);
    expect(payload.slice(-4)).toBe(pythonCrc(body));
    const decoded = new QRPay(payload);
    expect(decoded.isValid).toBe(true);
    expect(decoded.initMethod).toBe("11");
    expect(decoded.consumer).toMatchObject({ bankBin: args[0], bankNumber: args[1] });
    expect(decoded.amount ?? "").toBe("");
    expect(decoded.additionalData?.purpose ?? "").toBe(purpose);
  });

  it.each([[["97044", "1", ""]], [["970448", "", ""]], [["970448", "12a", ""]], [[970448, "1", ""]]])("refuses %j", (args) => {
    expect(() => accountPayload(...args)).toThrow("BIN hoặc số tài khoản không hợp lệ");
  });
});

describe("QR image", () => {
  it.each([
    ["the legacy sheet's default margin", undefined, ["970436", "0123456789", 391000, "In 3D"]],
    ["the custom sheet's margin of 2 modules", 2, ["970422", "9704229999", 55380, "Móc khóa in 3D"]],
  ])("decodes to the payload with %s", async (_, margin, args) => {
    const payload = transferPayload(...args);
    const { size, text } = await scan(payload, margin);
    expect(size).toBe("256x256");
    expect(text).toBe(payload);
    expect(pythonCrc(text.slice(0, -4))).toBe(text.slice(-4));
    const decoded = new QRPay(text);
    expect(decoded.isValid).toBe(true);
    expect([decoded.consumer.bankBin, decoded.consumer.bankNumber, decoded.amount]).toEqual([args[0], args[1], String(args[2])]);
  });
});
