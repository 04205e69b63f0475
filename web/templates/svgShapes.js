// The SVG shape lists of the product templates' `svgPaths` and `musicCodePaths` values, made from a
// file the user picks: filled shapes with their outlines and holes, points rounded to 0.001. The
// parser comes from three.js, so the template editor loads this module only when an SVG is chosen.
import { SVGLoader } from "three/examples/jsm/loaders/SVGLoader.js";

const round = (v) => Math.round(v * 1000) / 1000;

export function svgShapesValue(text) {
  if (typeof text !== "string" || text.length > 1000000 || /<!DOCTYPE|<!ENTITY/i.test(text)) {
    throw new Error("SVG quá lớn hoặc có dữ liệu không được hỗ trợ.");
  }
  const tooDetailed = "SVG quá nhiều chi tiết. Hãy dùng hình đơn giản hơn.";
  let data;
  try {
    data = new SVGLoader().parse(text);
  } catch {
    throw new Error("SVG quá lớn hoặc có dữ liệu không được hỗ trợ.");
  }
  const shapes = [];
  let points = 0;
  for (const path of data.paths) {
    const fill = path.userData?.style?.fill;
    if (fill === "none" || fill === undefined) continue;
    // The channels as written (sRGB), not the linear ones the loader keeps.
    const hex = "#" + path.color.getHexString();
    const white = [1, 3, 5].every((at) => parseInt(hex.slice(at, at + 2), 16) / 255 > 0.95);
    for (const shape of SVGLoader.createShapes(path)) {
      const { shape: outer, holes } = shape.extractPoints(16);
      const rings = [outer, ...holes].map((ring) =>
        ring.map((p) => {
          points += 1;
          if (!Number.isFinite(p.x) || !Number.isFinite(p.y) || Math.abs(p.x) > 1000000 || Math.abs(p.y) > 1000000) throw new Error(tooDetailed);
          return [round(p.x), round(p.y)];
        }),
      );
      if (points > 40000) throw new Error(tooDetailed);
      shapes.push({ color: hex, white, contours: rings });
    }
  }
  if (shapes.length === 0 || shapes.length > 1000) throw new Error("SVG cần có đường nét hoặc mảng hình để tạo mô hình.");
  const json = JSON.stringify(shapes);
  if (json.length > 1000000) throw new Error("SVG quá nhiều chi tiết.");
  return json;
}
