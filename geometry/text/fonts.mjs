// Fonts of a build: found in the host's font table under the names the native side resolved,
// or decoded from the uploaded `fontData`, opened with the shaper and kept while their bytes
// stay the same.
import { TypeFace } from '../common/shaper.mjs';

const DEFAULT_FONT = 'BeVietnamProBold';
const SYSTEM_ID = /^system:[0-9a-f]{64}$/;
const parsed = new Map();

// The table name of a font parameter, as the native side resolves it.
export function tableName(value) {
  if (SYSTEM_ID.test(value)) return value;
  return value.endsWith('.ttf') || value.endsWith('.otf') ? value : value + '.ttf';
}

// Enough to tell the fonts of one session apart (a name seldom changes its file): the length and
// a hash of some 4 K bytes spread over the file.
function fingerprint(bytes) {
  const step = Math.max(1, Math.floor(bytes.length / 4096));
  let h = 0x811c9dc5;
  for (let i = 0; i < bytes.length; i += step) h = Math.imul(h ^ bytes[i], 0x01000193);
  return `${bytes.length}:${h >>> 0}`;
}

function base64Bytes(text) {
  const binary = atob(text.replace(/\s+/g, ''));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

function openFont(label, bytes) {
  const key = fingerprint(bytes);
  const known = parsed.get(label);
  if (known && known.key === key) return known.font;
  let font;
  try {
    font = new TypeFace(bytes);
  } catch {
    throw new Error(`Không đọc được phông chữ ${label}.`);
  }
  parsed.set(label, { key, font });
  return font;
}

function fromTable(name) {
  const bytes = globalThis.__kvr_font_bytes?.[name];
  if (!(bytes instanceof Uint8Array) || bytes.length === 0) {
    throw new Error(`Không có phông ${name} trong bảng phông của bản dựng.`);
  }
  return openFont(name, bytes);
}

// The main line's font and the second line's (the same font when `fontPhu` is empty).
export function buildFonts(p) {
  let main;
  if (typeof p.fontData === 'string' && p.fontData !== '') {
    main = openFont('tải lên', base64Bytes(p.fontData));
  } else {
    const name = typeof p.font === 'string' ? p.font : DEFAULT_FONT;
    if (name === '') throw new Error('Chưa chọn phông chữ cho dòng chính.');
    main = fromTable(tableName(name));
  }
  const second = typeof p.fontPhu === 'string' && p.fontPhu !== '' ? fromTable(tableName(p.fontPhu)) : main;
  return { main, second };
}
