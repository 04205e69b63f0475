// The page's door to the native half. Every call is one POST to the shell's bridge scheme,
// varnok-ipc://localhost/<name>: own commands by their snake_case name, facility operations as
// "plugin:<facility>|<operation>" (e.g. "plugin:app|version"). The shell answers with the header
// "x-varnok-result": "json" (the body is the JSON answer), "bytes" (the body is the answer) or
// "error" (the body is the JSON rejection: a string or a {code, message} record).

const BRIDGE = "varnok-ipc://localhost/";
const RESULT_HEADER = "x-varnok-result";

// True only inside the desktop shell, which sets the flag before the page's scripts run.
export function isDesktop() {
  return globalThis.__VARNOK_DESKTOP__ === true;
}

// Calls a command with one JSON object of camelCase arguments. Resolves with the parsed answer,
// or an ArrayBuffer for raw-byte answers; rejects with the exact rejection value.
export function invoke(name, args = {}) {
  return invokeJson(name, JSON.stringify(args ?? {}));
}

// The same call with its arguments already written as JSON text, or as that text's UTF-8 bytes
// (a Uint8Array; the caller keeps parts of it).
export function invokeJson(name, body) {
  return send(name, body, { "content-type": "application/json" });
}

// Calls a raw-byte command: `bytes` is the body (Uint8Array, ArrayBuffer or Blob), the command's
// options go in `headers` ("x-artifact-name", "x-resource-hash").
export function invokeRaw(name, bytes, headers = {}) {
  return send(name, bytes, { ...headers, "content-type": "application/octet-stream" });
}

async function send(name, body, headers) {
  const response = await fetch(BRIDGE + encodeURIComponent(name), { method: "POST", headers, body });
  const kind = response.headers.get(RESULT_HEADER);
  if (kind === "bytes") return response.arrayBuffer();
  if (kind !== "json" && kind !== "error") throw `Lệnh ${name} không nhận được kết quả.`;
  const text = await response.text();
  const value = text === "" ? null : JSON.parse(text);
  if (kind === "error") throw value;
  return value;
}
