// The applications of the launcher, in their order, and the rules that turn them into the tiles
// shown for a policy and a search text.
import {
  Baby,
  Box,
  Calculator,
  Cookie,
  CupSoda,
  Flower2,
  FolderOpen,
  Frame,
  Gamepad2,
  Gift,
  Heart,
  Image,
  KeyRound,
  Lamp,
  LayoutTemplate,
  Library,
  Package,
  Palette,
  PenLine,
  Pencil,
  Printer,
  QrCode,
  Scissors,
  Settings,
  Type,
  Wrench,
} from "lucide-react";
import { applicationState, isProductAvailable } from "./experiencePolicy.js";

export const GENERATOR_PREFIX = "vexlor:";

export const GENERATOR_KINDS = [
  { kind: "vase", name: "Bình hoa", description: "Tạo bình hoa, chậu và kiểu dáng trang trí", icon: Flower2, color: "#407d63" },
  { kind: "keychain", name: "Móc khóa mẫu", description: "Móc khóa tên, biểu tượng và quà cá nhân hóa", icon: KeyRound, color: "#9d6438" },
  { kind: "lamp", name: "Đèn trang trí", description: "Chọn dáng đèn và tùy chỉnh kích thước", icon: Lamp, color: "#8b63a8" },
  { kind: "qr", name: "Bảng mã QR", description: "Bảng QR, thanh toán và liên kết", icon: QrCode, color: "#456eb5" },
  { kind: "clicker", name: "Đồ chơi bấm", description: "Thiết kế clicker và nút bấm", icon: Gamepad2, color: "#ac5c6b" },
  { kind: "gift", name: "Quà tặng", description: "Quà tặng cá nhân hóa từ mẫu có sẵn", icon: Gift, color: "#8e732a" },
  { kind: "frame", name: "Khung trang trí", description: "Khung tên và trang trí kỷ niệm", icon: Frame, color: "#5c789e" },
  { kind: "utility", name: "Đồ dùng", description: "Phụ kiện và đồ dùng thực tế", icon: Wrench, color: "#707456" },
  { kind: "litho", name: "Ảnh xuyên sáng", description: "Chuyển ảnh thành mẫu xuyên sáng", icon: Image, color: "#3d7e81" },
  { kind: "neon", name: "Bảng chữ", description: "Bảng chữ và thiết kế dạng neon", icon: PenLine, color: "#8b63b6" },
  { kind: "poster", name: "Bảng tên", description: "Bảng tên và tranh chữ trang trí", icon: Type, color: "#946852" },
  { kind: "baby", name: "Đồ dùng cho bé", description: "Bảng chào đời và mẫu kỷ niệm", icon: Baby, color: "#96636e" },
  { kind: "pframe", name: "Khung ảnh", description: "Khung photobooth, Instax và ảnh kỷ niệm", icon: Frame, color: "#5973a7" },
  { kind: "dough", name: "Khuôn bánh", description: "Tạo khuôn cắt bánh và chi tiết tạo hình", icon: Cookie, color: "#8c7044" },
  { kind: "board", name: "Bảng trang trí", description: "Thiết kế bảng và họa tiết nổi", icon: Palette, color: "#3d7e6e" },
  { kind: "flexi", name: "Đồ chơi khớp", description: "Mẫu chuyển động và đồ chơi có khớp", icon: Gamepad2, color: "#6873a4" },
  { kind: "puff", name: "Hộp và khay", description: "Thiết kế hộp, khay và bề mặt trang trí", icon: Package, color: "#a0647f" },
  { kind: "sleeve", name: "Vỏ lon và cốc", description: "Tùy chỉnh vỏ bao lon và cốc", icon: CupSoda, color: "#4a7b91" },
  { kind: "pen", name: "Ống bút", description: "Ống bút ghép tên và hình trang trí", icon: Pencil, color: "#737941" },
  { kind: "puffy", name: "Chữ phồng", description: "Chữ, charm và biểu tượng dạng phồng", icon: LayoutTemplate, color: "#9a5b92" },
  { kind: "keepsake", name: "Quà lưu niệm", description: "Mã nhạc, ảnh và địa hình kỷ niệm", icon: Heart, color: "#a0684f" },
];

export const APP_TILES = [
  { id: "maker", name: "Maker · Studio ảnh", description: "Từ hình ảnh đến sản phẩm", icon: Image, color: "#d09a69" },
  { id: "production", name: "Studio chữ", description: "Tùy biến & dựng bản in", icon: Box, color: "#5363bc" },
  { id: "manufacturing", name: "Keycap · Charm", description: "Phụ kiện theo ý bạn", icon: Box, color: "#a178b6" },
  ...GENERATOR_KINDS.map(({ kind, ...rest }) => ({ id: GENERATOR_PREFIX + kind, ...rest })),
  { id: "quote", name: "Báo giá in 3D", description: "Tính chi phí & tạo báo giá", icon: Calculator, color: "#748ba1" },
  { id: "labels", name: "Tách nhãn PNG", description: "Tách ảnh & xuất bộ nhãn", icon: Scissors, color: "#b06d9a" },
  { id: "u1", name: "Chuyển 3MF sang U1", description: "Chuẩn bị project Snapmaker U1", icon: Printer, color: "#528b99" },
  { id: "projects", name: "Dự án", description: "Mở & tiếp tục thiết kế", icon: FolderOpen, color: "#719d91" },
  { id: "library", name: "Thư viện sản xuất", description: "Thiết kế đã lưu", icon: Library, color: "#8786b3" },
  { id: "settings", name: "Cài đặt", description: "Tài nguyên & hệ thống", icon: Settings, color: "#8c96a8" },
];

const GENERATOR_IDS = new Set(GENERATOR_KINDS.map((g) => GENERATOR_PREFIX + g.kind));

export function isGeneratorId(id) {
  return GENERATOR_IDS.has(id);
}

// Case, Vietnamese diacritics and the stroke of "đ" never decide whether a tile matches.
export function tileSearchKey(text) {
  return text.toLocaleLowerCase("vi").normalize("NFD").replace(/\p{M}/gu, "").replaceAll("đ", "d");
}

// Charms are what the manufacturing tile's longer name promises; without them it is just "Keycap".
function tileName(tile, policy) {
  if (tile.id === "manufacturing" && !isProductAvailable("charm", policy)) return "Keycap";
  return tile.name;
}

// The tiles of the application grid for a policy and a query, each with its state and shown name.
export function visibleTiles(query, policy) {
  const key = tileSearchKey(query.trim());
  const out = [];
  for (const tile of APP_TILES) {
    const state = applicationState(tile.id, policy);
    if (state === "hidden") continue;
    const name = tileName(tile, policy);
    if (key && !tileSearchKey(`${name} ${tile.description}`).includes(key)) continue;
    out.push({ ...tile, name, state });
  }
  return out;
}

export function shownTileCount(policy) {
  return APP_TILES.filter((tile) => applicationState(tile.id, policy) !== "hidden").length;
}

// The header's text after the brand.
export function sectionLabel(section, policy) {
  const tile = APP_TILES.find((t) => t.id === section);
  return tile ? tileName(tile, policy) : "Trang chủ";
}
