// The viewer's camera arithmetic, kept free of the renderer so it can be checked on its own.

export const FOV = 35;
export const DEFAULT_COLOR = "#e8784c";

export const VIEW_DIRECTIONS = {
  perspective: [1, -1, 1.4],
  top: [0, -0.0001, 1],
  front: [0, -1, 0.0001],
  right: [1, 0, 0.0001],
};

export function normalise([x, y, z]) {
  const l = Math.hypot(x, y, z) || 1;
  return [x / l, y / l, z / l];
}

// Close enough that small parts are not clipped, far enough to keep depth precision.
export function nearFar(distance, radius) {
  const near = Math.max(0.02, Math.min(0.01 * distance, Math.max(0.02, distance - 1.05 * radius)));
  const far = Math.max(100, distance + 3 * Math.max(radius, 1));
  return { near, far };
}

// The distance at which a box of diagonal `size` fills the narrower of the two view angles.
export function fitDistance(size, fovDegrees, aspect) {
  const a = (fovDegrees * Math.PI) / 180 / 2;
  const b = Math.atan(Math.tan(a) * Math.max(aspect, 0.01));
  return (Math.max(size / 2, 5) / Math.sin(Math.min(a, b))) * 1.12;
}

export const pixelRatio = (devicePixelRatio) => Math.min(devicePixelRatio || 1, 2);

export const gridScale = (sizeX, sizeY) => (Math.max(sizeX, sizeY, 20) * 1.5) / 100;

export const plateWidth = (bedWidth) => Math.min(500, Math.max(80, bedWidth));

// "2", "2.5", "2.35": at most two decimals, no trailing zeros.
export const shortNumber = (v) => String(Math.round(v * 100) / 100);

export function helpLine({ pan, expanded, allPlates, plates }) {
  const items = [];
  if (allPlates && plates > 1) items.push("Các bàn từ trái sang phải");
  items.push(`${pan ? "Kéo để di chuyển" : "Kéo để xoay"} · Chuột phải: di chuyển · Cuộn/pinch: thu phóng`);
  items.push("Nhấp đúp: vừa khung");
  return items.join(" · ") + (expanded ? " · Esc: thu gọn" : "");
}
