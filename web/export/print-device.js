// Opens the print-device dialog, loaded on first use so the page's start does not carry it. The
// opener sits beside the dialog rather than in the preset data, which the dialog itself reads.
export async function choosePrintDevice(fileName, options = {}) {
  const { openPrintDeviceDialog } = await import("./PrintDeviceDialog.jsx");
  return openPrintDeviceDialog(fileName, globalThis.document, options);
}
