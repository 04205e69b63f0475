// The files a Maker product is exported as. Every writer takes the product the script kept after
// its build ({parts, measurements, warnings}) and answers the file's bytes.
import { writeScad } from './scad.mjs';
import { writeSvg } from './svg.mjs';
import { write3mf } from './threemf.mjs';

export const FORMATS = ['3mf', 'svg', 'scad'];

export function exportProduct(format, product) {
  switch (format) {
    case '3mf': return write3mf(product);
    case 'svg': return writeSvg(product);
    case 'scad': return writeScad(product);
    default: throw new Error(`Định dạng xuất Maker không được hỗ trợ: "${String(format)}" (chỉ có 3mf, svg, scad).`);
  }
}
