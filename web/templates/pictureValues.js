// The picture values of product templates, made from files the user picks: `photos` (up to four
// grey pictures as "width,height,Base64" joined by "|"). The SVG shape lists are in svgShapes.js.

export const MAX_PICTURE_FILE = 10 * 1024 * 1024;
const PHOTO_TYPES = new Set(["image/png", "image/jpeg", "image/webp"]);
const MAX_PIXELS = 64000000;
const LONG_SIDE = 320;

export function checkFileSize(file) {
  if (file.size > MAX_PICTURE_FILE) throw new Error("Tệp vượt 10 MB.");
}

// The picture's size once scaled to at most 320 pixels on its longer side, never enlarged.
export function scaledSize(width, height) {
  const scale = Math.min(1, LONG_SIDE / Math.max(width, height));
  return { width: Math.max(10, Math.round(width * scale)), height: Math.max(10, Math.round(height * scale)) };
}

// RGBA drawn on white, to grey bytes.
export function greyBytes(rgba) {
  const out = new Uint8Array(rgba.length / 4);
  for (let i = 0; i < out.length; i++) {
    const a = rgba[4 * i + 3] / 255;
    const on = (c) => c * a + 255 * (1 - a);
    out[i] = Math.round(0.2126 * on(rgba[4 * i]) + 0.7152 * on(rgba[4 * i + 1]) + 0.0722 * on(rgba[4 * i + 2]));
  }
  return out;
}

function base64(bytes) {
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}

// decode(file) -> {width, height, draw(width, height) -> RGBA}; the page's own uses a canvas.
async function canvasDecode(file) {
  const bitmap = await createImageBitmap(file);
  return {
    width: bitmap.width,
    height: bitmap.height,
    draw(width, height) {
      const canvas = typeof OffscreenCanvas === "function" ? new OffscreenCanvas(width, height) : Object.assign(document.createElement("canvas"), { width, height });
      const ctx = canvas.getContext("2d");
      ctx.fillStyle = "#ffffff";
      ctx.fillRect(0, 0, width, height);
      ctx.drawImage(bitmap, 0, 0, width, height);
      return ctx.getImageData(0, 0, width, height).data;
    },
  };
}

export async function photosValue(files, decode = canvasDecode) {
  const list = [...files];
  if (list.length < 1 || list.length > 4) throw new Error("Chọn từ 1 đến 4 ảnh.");
  const out = [];
  for (const file of list) {
    const unfit = "Chọn ảnh PNG, JPG hoặc WebP không quá 10 MB.";
    if (!PHOTO_TYPES.has(file.type) || file.size > MAX_PICTURE_FILE) throw new Error(unfit);
    // A file that only claims to be a picture fails in the decoder with the browser's own words.
    const picture = await decode(file).catch(() => {
      throw new Error(unfit);
    });
    if (picture.width * picture.height > MAX_PIXELS) throw new Error("Ảnh vượt kích thước hỗ trợ.");
    const { width, height } = scaledSize(picture.width, picture.height);
    out.push(`${width},${height},${base64(greyBytes(picture.draw(width, height)))}`);
  }
  return out.join("|");
}
