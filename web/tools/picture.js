// Reads a picture file into RGBA pixels through the web view's own image decoder.
export const MAX_PICTURE_BYTES = 30 * 1024 * 1024;
export const MAX_PICTURE_PIXELS = 16_000_000;

export async function readPicture(file) {
  if (file.size > MAX_PICTURE_BYTES) throw new Error("Ảnh vượt 30 MB");
  let bitmap;
  try {
    bitmap = await createImageBitmap(file, { premultiplyAlpha: "none", colorSpaceConversion: "none" });
  } catch {
    throw new Error("Không đọc được ảnh");
  }
  try {
    const { width, height } = bitmap;
    if (width * height > MAX_PICTURE_PIXELS) throw new Error("Ảnh vượt 16 triệu pixel");
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext("2d", { willReadFrequently: true });
    context.drawImage(bitmap, 0, 0);
    const { data } = context.getImageData(0, 0, width, height);
    return { width, height, data: new Uint8Array(data.buffer, data.byteOffset, data.byteLength) };
  } finally {
    bitmap.close?.();
  }
}
