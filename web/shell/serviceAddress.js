// The two checks every service connection passes before the page sends a token anywhere.

const LOOPBACK_HOSTS = new Set(["127.0.0.1", "localhost", "[::1]"]);
const MIN_TOKEN_LENGTH = 24;

// Returns the address in the one normal form the native side compares byte for byte. An address
// that does not parse fails with the URL parser's own error.
export function normalizeServiceAddress(address) {
  const url = new URL(address);
  if (
    url.username !== "" ||
    url.password !== "" ||
    url.search !== "" ||
    url.hash !== "" ||
    (url.protocol !== "http:" && url.protocol !== "https:")
  ) {
    throw new Error("Địa chỉ máy chủ không hợp lệ");
  }
  // A token in clear text may only travel to this machine.
  if (url.protocol === "http:" && !LOOPBACK_HOSTS.has(url.hostname)) throw new Error("Máy chủ từ xa phải dùng HTTPS");
  const href = url.href;
  return href.endsWith("/") ? href.slice(0, -1) : href;
}

// Any value in, a fresh {url, token} record out. The token is not trimmed: that is the caller's
// business, and a record that the native side handed back must not change here.
export function checkConnection(value) {
  if (
    typeof value !== "object" ||
    value === null ||
    typeof value.url !== "string" ||
    typeof value.token !== "string" ||
    value.token.length < MIN_TOKEN_LENGTH
  ) {
    throw new Error("Thông tin kết nối hoặc token không hợp lệ");
  }
  return { url: normalizeServiceAddress(value.url), token: value.token };
}
