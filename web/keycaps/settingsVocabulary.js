// The words the settings form speaks: labels, word lists, input limits and field order, looked up
// by a field's key or by its normalised path (the dotted path without its numeric segments). The
// form knows no product; everything that belongs to one lives in these tables.
import timetableRules from "../../data/timetable-rules.json" with { type: "json" };

export const KEY_LABELS = Object.freeze({
  bang: "Bảng nền", dau: "Khoảng đầu bảng", tieuDe: "Tiêu đề", khungTen: "Khung tên", nhanBuoi: "Nhãn buổi",
  ngay: "Ngày trong tuần", o: "Ô gắn thẻ", buoi: "Buổi học", monHoc: "Thẻ môn học", ngam: "Ngàm gắn", treo: "Lỗ treo",
  sticker: "Trang trí", ngan: "Đường ngăn", mau: "Màu sắc", chu: "Nội dung", font: "Font chữ", caoChu: "Chiều cao chữ",
  day: "Độ dày", boGoc: "Bo góc", bat: "Bật", so: "Số lượng", soTiet: "Số tiết", ten: "Tên", ds: "Danh sách", kieu: "Kiểu",
  rong: "Rộng", cao: "Cao", dai: "Dài", noi: "Độ nổi chữ", chim: "Độ chìm", soNut: "Số nút", duongKinh: "Đường kính",
  khe: "Khe hở", vat: "Vát cạnh", nen: "Nền", the: "Thẻ tên", khoa: "Khóa", leTren: "Lề trên", leDuoi: "Lề dưới",
  leTrai: "Lề trái", lePhai: "Lề phải", vien: "Viền", lopMau: "Dày lớp màu", khoangDuoi: "Khoảng phía dưới",
  loiRa: "Cho chữ tràn ra ngoài", lapLo: "Lấp lỗ chữ", viTri: "Vị trí", canhMep: "Cách mép", noiBang: "Độ nổi bảng thẻ",
  noiChu: "Độ nổi chữ", rongCot: "Rộng cột", deDai: "Chiều dài đế", deLe: "Lề đế", boCanh: "Bo cạnh", tach: "Tách nhãn ngày",
  khoangCot: "Khoảng giữa cột", khoangHang: "Khoảng giữa hàng", sau: "Độ sâu", lego: "Ngàm Lego", buoc: "Bước nút",
  khit: "Độ khít", vatNut: "Vát nút", sauO: "Độ sâu ổ", kheDay: "Khe đáy", vach: "Dày vách", mat: "Dày mặt", goA: "Gờ A",
  goB: "Gờ B", r: "Bán kính", tamGo: "Khoảng tâm gờ", cay: "Gài đàn hồi", cachTren: "Cách mép trên", cachCanh: "Cách cạnh",
  bienDo: "Biên độ sóng", soSong: "Số sóng", khoang: "Khoảng cách", cachDuoi: "Cách đáy", vong: "Bán kính vòng",
  lop: "Lớp màu", nhan: "Nhãn", chuNgay: "Chữ ngày", chuTieuDe: "Chữ tiêu đề", nenTieuDe: "Nền tiêu đề", theTen: "Thẻ tên",
  chuTheTen: "Chữ thẻ tên", nenTheTen: "Nền thẻ tên", theMon: "Thẻ môn", chuTheMon: "Chữ thẻ môn", nenTheMon: "Nền thẻ môn",
  lo: "Lỗ luồn dây", upMat: "Lật mặt chữ xuống bàn in", le: "Viền quanh chữ (mm)", han: "Nối mảnh rời (mm)",
  hinh: "Dáng lỗ", goc: "Góc lỗ (độ)", lech: "Lệch lỗ ngang (mm)", lechZ: "Lệch lỗ theo chiều cao (mm)",
  slot: "Chiều dài slot (mm)", huongSlot: "Hướng slot", x: "Dịch X (mm)", y: "Dịch Y (mm)", xoay: "Góc xoay (độ)",
  tyLe: "Tỷ lệ (%)", lechX: "Dịch ngang (mm)", lechY: "Dịch dọc (mm)",
});

// Labels that a key's own label would get wrong in this one place.
export const PATH_LABELS = Object.freeze({
  "tieuDe.chu": "Nội dung tiêu đề",
  "khungTen.the.chu": "Tên học sinh",
  "ngam.lego.khit": "Bù độ khít Lego (mm)",
  "charm.lo.vat": "Vát miệng lỗ (mm)",
  "charm.R": "Bán kính thân (mm, 0 = tự động)",
  "charm.day": "Độ dày thân Charm (mm)",
  "charm.boGoc": "Bo góc thân Charm (mm)",
});

export const WORD_LISTS = Object.freeze({
  ...timetableRules.enums,
  "charm.lo.hinh": ["tron", "giot"],
  "charm.lo.huongSlot": ["ngang", "doc"],
});

export const OPTION_LABELS = Object.freeze({
  tron: "Tròn", giot: "Giọt nước", ngang: "Ngang", doc: "Dọc", am: "Chữ khảm", noi: "Chữ nổi", de: "Có đế",
  chu: "Theo chữ", cot: "Theo cột", en: "Tiếng Anh", vi: "Tiếng Việt", so: "Số", trai: "Bên trái", phai: "Bên phải",
  giua: "Giữa", gai: "Ngàm gài", lego: "Lego", mang: "Dạng sóng", thang: "Thẳng", khong: "Không dùng",
});

const range = (min, max, step) => ({ min, max, step });

export const INPUT_LIMITS = Object.freeze({
  ...timetableRules.ranges,
  "charm.le": range(0, 10, 0.1),
  "charm.han": range(0, 5, 0.1),
  "charm.boGoc": range(0, 20, 0.1),
  "charm.day": range(0.5, 40, 0.1),
  "charm.R": range(0, 50, 0.1),
  "charm.lo.d": range(0, 20, 0.1),
  "charm.lo.goc": range(-360, 360, 1),
  "charm.lo.lech": range(-50, 50, 0.1),
  "charm.lo.lechZ": range(-20, 20, 0.1),
  "charm.lo.slot": range(0, 20, 0.1),
  "charm.lo.vat": range(0, 5, 0.1),
  "buoi.soTiet": range(1, 12, 1),
  "monHoc.ds.so": range(1, 50, 1),
  "sticker.ds.x": range(-400, 400, "any"),
  "sticker.ds.y": range(-400, 400, "any"),
  "sticker.ds.xoay": range(-400, 400, "any"),
  "sticker.ds.tyLe": range(0.01, 400, "any"),
});

export const FIELD_ORDER = Object.freeze({
  bang: ["rong", "cao", "day", "boGoc"],
  tieuDe: ["bat", "chu", "font", "caoChu", "noi", "chim"],
  khungTen: ["bat", "the", "nen"],
  nhanBuoi: ["bat", "chu", "font", "caoChu"],
  ngay: ["kieu", "so", "font", "caoChu", "tach"],
  buoi: ["so", "soTiet"],
  monHoc: ["ds", "font", "caoChu", "the"],
  charm: ["upMat", "day", "boGoc", "le", "han", "lo"],
  "charm.lo": ["hinh", "goc", "lech", "lechZ", "slot", "huongSlot", "vat"],
  "monHoc.ds": ["ten", "so"],
  "sticker.ds": ["ten", "x", "y", "xoay", "tyLe"],
});
export const DEFAULT_FIELD_ORDER = Object.freeze(["bat", "chu", "ten", "font", "kieu", "so", "rong", "cao", "day"]);
