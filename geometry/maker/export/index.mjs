// The files a Maker product is exported as. Every writer takes the product the script kept after
// its build ({parts, measurements, warnings}) and answers the file's bytes; the SCAD writer also
// takes the solid library `M`, with which it unites the parts.
import { writeScad } from './scad.mjs';
import { writeSvg } from './svg.mjs';
import { write3mf } from './threemf.mjs';

export const FORMATS = ['3mf', 'svg', 'scad'];

export function exportProduct(format, product, M = null) {
  switch (format) {
    case '3mf': return write3mf(product);
    case 'svg': return writeSvg(product);
    case 'scad': return writeScad(product, M);
    default: throw new Error(`Định dạng xuất Maker không được hỗ trợ: "${String(format)}" (chỉ có 3mf, svg, scad).`);
  }
}
