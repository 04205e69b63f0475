// Pictures for the Maker studio: a file decoded and scaled to the processing resolution, or a
// kept picture scaled down again, read back as RGBA rows.
import { pictureCanvas } from "./previewImage.js";
import { toBase64 } from "./studioState.js";

export const MAX_PICTURE_FILE = 20 * 1024 * 1024;
export const MAX_PICTURE_PIXELS = 32_000_000;
const MIN_LOADED_SIDE = 8;

const isSvg = (file) => file.type === "image/svg+xml" || /\.svg$/i.test(file.name ?? "");

// {source: something drawImage takes, width, height, close()}.
export async function decodeImageFile(file) {
  if (isSvg(file)) {
    const url = URL.createObjectURL(file);
    try {
      const image = new Image();
      await new Promise((resolve, reject) => {
        image.onload = resolve;
        image.onerror = () => reject(new Error("Không đọc được ảnh"));
        image.src = url;
      });
      const width = image.naturalWidth || 512;
      const height = image.naturalHeight || 512;
      return { source: image, width, height, close: () => URL.revokeObjectURL(url) };
    } catch (e) {
      URL.revokeObjectURL(url);
      throw e;
    }
  }
  let bitmap;
  try {
    bitmap = await createImageBitmap(file);
  } catch {
    throw new Error("Không đọc được ảnh");
  }
  return { source: bitmap, width: bitmap.width, height: bitmap.height, close: () => bitmap.close?.() };
}

function drawn(source, width, height) {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext("2d");
  if (!context) throw new Error("Không đọc được ảnh");
  context.clearRect(0, 0, width, height);
  context.drawImage(source, 0, 0, width, height);
  const rgba = new Uint8Array(context.getImageData(0, 0, width, height).data.buffer);
  return { width, height, rgba: toBase64(rgba) };
}

export async function loadImageFile(file, longest) {
  if (file.size > MAX_PICTURE_FILE) throw new Error("Ảnh vượt 20 MB");
  const decoded = await decodeImageFile(file);
  try {
    if (decoded.width * decoded.height > MAX_PICTURE_PIXELS) throw new Error("Ảnh vượt 32 triệu pixel");
    const factor = Math.min(1, longest / Math.max(decoded.width, decoded.height));
    const width = Math.max(MIN_LOADED_SIDE, Math.round(decoded.width * factor));
    const height = Math.max(MIN_LOADED_SIDE, Math.round(decoded.height * factor));
    return drawn(decoded.source, width, height);
  } finally {
    decoded.close();
  }
}

export function downscalePicture(picture, longest) {
  const factor = Math.min(1, longest / Math.max(picture.width, picture.height));
  if (factor >= 1) return picture;
  const width = Math.max(1, Math.round(picture.width * factor));
  const height = Math.max(1, Math.round(picture.height * factor));
  return drawn(pictureCanvas(picture), width, height);
}
