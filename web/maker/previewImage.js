// Preview pictures ({width, height, rgba Base64}) as PNG data addresses for <img>. A picture is
// converted once per object; a new object with the same pixels shares the conversion under way.

const MIN_SIDE = 8;
const MAX_SIDE = 1280;

const converted = new WeakMap();
let pending = null; // {source, promise}

function decodeBase64(text) {
  const binary = atob(String(text));
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
  return out;
}

const side = (n) => Number.isInteger(n) && n >= MIN_SIDE && n <= MAX_SIDE;

export function pictureCanvas(picture) {
  const { width, height } = picture ?? {};
  if (!side(width) || !side(height)) throw new Error("Kích thước ảnh không hợp lệ");
  let pixels;
  try {
    pixels = decodeBase64(picture.rgba);
  } catch {
    throw new Error("Dữ liệu ảnh không hợp lệ");
  }
  if (pixels.length !== width * height * 4) throw new Error("Dữ liệu ảnh không hợp lệ");
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext("2d");
  if (!context) throw new Error("Không đọc được ảnh");
  const image = context.createImageData(width, height);
  image.data.set(pixels);
  context.putImageData(image, 0, 0);
  return canvas;
}

function blobOf(canvas) {
  return new Promise((resolve, reject) => {
    canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error("Không tạo được ảnh xem trước"))), "image/png");
  });
}

function dataUrlOf(blob) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(new Error("Không đọc được ảnh xem trước"));
    reader.readAsDataURL(blob);
  });
}

const sameContent = (a, b) => a.width === b.width && a.height === b.height && a.rgba === b.rgba;

export async function previewDataUrl(picture) {
  const known = converted.get(picture);
  if (known !== undefined) return known;
  if (pending && sameContent(pending.source, picture)) {
    const url = await pending.promise;
    converted.set(picture, url);
    return url;
  }
  const promise = (async () => dataUrlOf(await blobOf(pictureCanvas(picture))))();
  const entry = { source: { width: picture.width, height: picture.height, rgba: picture.rgba }, promise };
  pending = entry;
  try {
    const url = await promise;
    converted.set(picture, url);
    return url;
  } catch (error) {
    if (pending === entry) pending = null;
    throw error;
  }
}

export function previewDataUrlSync(picture) {
  const known = converted.get(picture);
  if (known !== undefined) return known;
  const url = pictureCanvas(picture).toDataURL("image/png");
  converted.set(picture, url);
  return url;
}
