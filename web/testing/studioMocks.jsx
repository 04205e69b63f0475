// The stand-ins the studio tests share: the native bridge, the service connection, the design
// store, the export pipeline, the viewer and the font picker. A test file names each module in its
// own `vi.mock` (vitest hoists those calls) with a factory taking the stand-in from here, and reads
// and resets the shared state below, so every studio test drives the same fake desktop.
import { useEffect } from "react";

const PRINTER = { model: "Máy thử 256", width: 256, depth: 256, height: 256 };

export const bridge = {
  calls: [], // every invoke: {name, args}
  raw: [], // every raw invoke: {name, body}
  builds: [], // the calls a test answers itself: {args, resolve, reject}
  exports: [],
  desktop: true,
  service: null, // a service client standing in for the saved connection's
  printer: PRINTER, // the printer the viewer reports as chosen
  saveFailure: null, // the message a save of a printable file fails with, as the pipeline's checks do
};
export const saved = []; // every file handed to the save: {bytes | object, name, type, layout}

export function resetStudioMocks() {
  bridge.calls.length = 0;
  bridge.raw.length = 0;
  bridge.builds.length = 0;
  bridge.exports.length = 0;
  bridge.desktop = true;
  bridge.service = null;
  bridge.printer = PRINTER;
  bridge.saveFailure = null;
  saved.length = 0;
}

const CONNECTION = { url: "https://studio.korvane.vn", token: "t".repeat(40) };

// The desktop bridge: `pending` names the commands whose calls wait in a list of `bridge` until
// the test answers them; `answers` gives the answers of other commands (null otherwise), `raw`
// the answer of every raw call.
export function nativeStandIn({ pending = {}, answers = {}, raw = () => null } = {}) {
  const invoke = (name, args) => {
    bridge.calls.push({ name, args });
    if (name === "load_service_connection") return Promise.resolve(CONNECTION);
    if (name === "list_installed_fonts") return Promise.resolve([]);
    if (pending[name]) return new Promise((resolve, reject) => bridge[pending[name]].push({ args, resolve, reject }));
    return Promise.resolve(Object.hasOwn(answers, name) ? answers[name] : null);
  };
  return {
    isDesktop: () => bridge.desktop,
    invoke,
    invokeJson: (name, body) => invoke(name, JSON.parse(typeof body === "string" ? body : new TextDecoder().decode(body))),
    invokeRaw: (name, body) => {
      bridge.raw.push({ name, body });
      return Promise.resolve(raw());
    },
  };
}

// Without the desktop shell a test hands the studio its own service client.
export async function serviceConnectionStandIn(original) {
  const real = await original();
  return { ...real, useServiceConnection: () => (bridge.service ? { service: bridge.service } : real.useServiceConnection()) };
}

export async function designStoreStandIn(original) {
  return { ...(await original()), loadLatestDesign: () => Promise.resolve(null), checkpointDesign: () => Promise.resolve() };
}

export function pipelineStandIn() {
  return {
    exporter: {
      save: (bytes, name, type) => (saved.push({ bytes, name, type }), Promise.resolve(name)),
      saveWithLayout: (bytes, name, layout) =>
        bridge.saveFailure ? Promise.reject(new Error(bridge.saveFailure)) : (saved.push({ bytes, name, layout }), Promise.resolve(name)),
      saveJson: (object, name) => (saved.push({ object, name }), Promise.resolve(name)),
    },
  };
}

// The viewer as the parts count, the bed and the studio's own toolbar buttons; it reports the
// printer of `bridge` as the chosen one.
function ViewerStandIn({ parts, bedSize, tools = null, onPrinter }) {
  useEffect(() => onPrinter?.(bridge.printer), [onPrinter]);
  return (
    <div data-testid="viewer" data-parts={parts.length} data-bed={bedSize}>
      {tools}
    </div>
  );
}
export function viewerStandIn() {
  return { Viewer: ViewerStandIn };
}

export function fontPickerStandIn() {
  return {
    FontPicker: ({ value, onValueChange, "aria-label": label }) => (
      <select aria-label={label} value={value} onChange={(e) => onValueChange(e.target.value)}>
        <option value="BeVietnamProBold">BeVietnamProBold</option>
        <option value="Anton">Anton</option>
      </select>
    ),
  };
}
