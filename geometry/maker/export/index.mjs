// The files a Maker product is exported as; the writers come in their own change.
export const FORMATS = ['3mf', 'svg', 'scad'];

export function exportProduct(format) {
  throw new Error(`Chưa xuất được tệp Maker dạng "${String(format)}".`);
}
