// The static texts of the beginner's help: FDM filament printing, for a product named Varnok.

export const HELP_TABS = [
  { key: "steps", label: "Bắt đầu" },
  { key: "terms", label: "Thuật ngữ" },
  { key: "problems", label: "Gỡ lỗi in" },
  { key: "checks", label: "Trước khi in" },
  { key: "fit", label: "Kiểm tra kích thước" },
];

const HINTS = {
  maker: "Studio ảnh: chọn ảnh rõ, bắt đầu ít màu và chỉnh kích thước trước khi dựng.",
  production: "Studio chữ: nhập nội dung, chọn font, kiểm tra chữ để in và thử tai treo/cầu nối.",
  manufacturing: "Keycap / Charm: thử một ký tự hoặc một cụm trước; kiểm tra ngàm và bố trí bàn.",
  timetable: "Thời khóa biểu: thử một ô và một thẻ để kiểm tra độ khít trước khi in toàn bộ.",
};
const DEFAULT_HINT = "Bắt đầu với một mẫu nhỏ, một màu trong Kho mẫu của ứng dụng phù hợp.";

export function workspaceHint(section) {
  return Object.hasOwn(HINTS, section) ? HINTS[section] : DEFAULT_HINT;
}

export const GETTING_STARTED = [
  { title: "Chọn mẫu nhỏ.", text: "Khi mới làm quen, ưu tiên nhựa PLA, một màu và hồ sơ in chính hãng của máy." },
  {
    title: "Chỉnh nội dung và kích thước.",
    text: "Đừng đổi nhiều thông số cùng lúc; nếu cần, bấm “Quay lại” để trở về bước trước.",
  },
  {
    title: "Kiểm tra và xếp bàn.",
    text: "Với nội dung chữ, dùng “Kiểm tra chữ để in”; khi đã có mô hình, mở “Chuẩn bị bàn in” để xếp bàn.",
  },
  {
    title: "Xuất STL/3MF và mở trong slicer.",
    text: "Chọn đúng máy, đầu phun, loại bàn và vật liệu, rồi xem preview từng lớp trước khi tạo lệnh in.",
  },
  {
    title: "In thử và ghi kết quả.",
    text: "Theo dõi lớp đầu tiên, rồi lưu thông số và ảnh chụp chi tiết thật vào “Hồ sơ in thử” của mẫu.",
  },
];

export const GLOSSARY = [
  {
    title: "Slicer",
    text: "Phần mềm cắt lớp, biến mô hình thành đường chạy của máy in. Sau khi xuất từ Varnok, mở file STL hoặc 3MF trong slicer của máy.",
  },
  {
    title: "Chiều cao lớp",
    text: "Độ dày của mỗi lớp nhựa. Lớp mỏng cho bề mặt mịn hơn nhưng in lâu hơn; hãy bắt đầu với hồ sơ in của hãng máy.",
  },
  {
    title: "Đầu phun / nozzle",
    text: "Bộ phận đùn ra đường nhựa. Chọn đúng đường kính đầu phun đang lắp trên máy; nét quá mảnh có thể biến mất khi cắt lớp.",
  },
  {
    title: "Thành / wall / perimeter",
    text: "Các đường tạo nên lớp vỏ của chi tiết. Độ bền còn phụ thuộc hướng đặt in, vật liệu và kết cấu, không chỉ ở phần ruột.",
  },
  {
    title: "Ruột / infill",
    text: "Phần lấp đầy bên trong chi tiết. Mặc định không cần 100 %; hãy chọn mẫu thiết lập hợp với công dụng.",
  },
  {
    title: "Giá đỡ / support",
    text: "Cấu trúc tạm đỡ các phần nhô ra. Xem preview từng lớp và kiểm tra chỗ phải gỡ giá đỡ sau khi in.",
  },
  {
    title: "Viền bám / brim",
    text: "Một vành mỏng quanh đế giúp tăng diện tích bám bàn. Viền được gỡ bỏ sau khi in.",
  },
  {
    title: "Khe hở lắp ghép",
    text: "Khoảng hở giữa các chi tiết lồng vào nhau. Hãy in thử một cặp nhỏ trước khi in cả loạt.",
  },
  {
    title: "STL và 3MF",
    text: "STL chỉ chứa hình khối; 3MF có thể giữ nhiều phần và nhiều màu. File 3MF xuất từ Varnok vẫn cần chọn vật liệu và cắt lớp trước khi in.",
  },
];

export const TROUBLESHOOTING = [
  {
    title: "Không bám bàn",
    text: "Kiểm tra loại bàn và hồ sơ vật liệu, vệ sinh bàn theo hướng dẫn của hãng. Chạy hiệu chỉnh bàn và lớp đầu, rồi theo dõi lớp đầu trước khi để máy in lâu.",
  },
  {
    title: "Kéo sợi / stringing",
    text: "Kiểm tra nhựa có bị ẩm không, nhiệt độ và hồ sơ vật liệu. Sấy nhựa theo đúng loại. Mỗi lần thử chỉ đổi một thông số.",
  },
  {
    title: "Cong góc / warping",
    text: "Kiểm tra độ bám, hướng đặt và hồ sơ in; viền bám (brim) có thể giúp. Có cần buồng kín hay không tùy vật liệu và máy in.",
  },
  {
    title: "Chữ mất dấu hoặc nét mảnh",
    text: "Trong Studio chữ hoặc mục chữ kết hợp, dùng “Kiểm tra chữ để in”. Chọn font có đủ mọi ký tự, phóng to nếu cần và xem đường chạy trong slicer.",
  },
  {
    title: "Ngàm hoặc nắp quá chặt",
    text: "In thử phần ngàm nhỏ, chỉnh khe hở rồi thử lại. Ghi máy, vật liệu và khe hở đã khớp vào “Hồ sơ in thử” trong “Kho mẫu”.",
  },
  {
    title: "Mẫu vượt bàn in",
    text: "Mở “Chuẩn bị bàn in” và xếp theo từng cụm khi mô hình có các cụm độc lập; thêm bàn và gán bàn cho từng cụm. Một chi tiết đơn quá lớn cần xoay, thu nhỏ hoặc cắt bằng công cụ phù hợp.",
  },
];

export const CHECKLIST = [
  "Chọn đúng máy, đầu phun, vật liệu và loại bàn trong slicer",
  "Kiểm tra kích thước, hướng đặt và mẫu nằm trong vùng in",
  "Xem preview từng lớp: nét chữ, dấu, thành mỏng và phần cần giá đỡ",
  "Bàn sạch, cuộn nhựa đủ và đường cấp nhựa không vướng",
  "In thử phần lắp ghép nếu mẫu có nắp, ngàm hoặc khe khít",
  "Đặt máy thông thoáng; theo dõi các lớp đầu và tránh chạm phần nóng",
];

export const FIT_FIELDS = [
  { key: "width", label: "Chiều rộng mẫu (mm)", min: 1 },
  { key: "height", label: "Chiều dài mẫu (mm)", min: 1 },
  { key: "bed", label: "Cạnh bàn vuông (mm)", min: 1 },
  { key: "margin", label: "Lề mỗi cạnh (mm)", min: 0 },
];
