// The files a Maker product is exported as; the writers come in their own change. Until then an
// export answers no bytes, which the native side refuses as an invalid export.
export const FORMATS = ['3mf', 'svg', 'scad'];

export function exportProduct() {
  return new Uint8Array(0);
}
