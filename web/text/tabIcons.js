// The icon of an inspector tab: fixed for the timetable groups, else by a word in its name, else
// by its position.
import {
  BookOpen, CalendarDays, Droplet, GraduationCap, Grid3x3, Image, Layers, Link, Magnet, Palette, RectangleHorizontal,
  Settings2, Sparkles, Tag, Type,
} from "lucide-react";

const BY_NAME = {
  "Bảng nền": Grid3x3,
  "Khung tên": RectangleHorizontal,
  "Ngày trong tuần": CalendarDays,
  "Nhãn buổi": CalendarDays,
  "Ô gắn thẻ": Tag,
  "Buổi học": BookOpen,
  "Thẻ môn học": GraduationCap,
  "Ngàm gắn": Magnet,
  "Lỗ treo": Droplet,
};

const BY_PATTERN = [
  [/chữ|tiêu đề/i, Type],
  [/màu/i, Palette],
  [/ảnh|nguồn/i, Image],
  [/treo|nối|lắp/i, Link],
  [/tầng|khối/i, Layers],
  [/trang trí|logo|qr/i, Sparkles],
];

const BY_POSITION = [Grid3x3, Type, RectangleHorizontal, CalendarDays, CalendarDays, Tag, BookOpen, GraduationCap, Magnet, Droplet, Sparkles];

export function tabIcon(tab, position) {
  if (tab.id === "general") return Settings2;
  if (Object.hasOwn(BY_NAME, tab.name)) return BY_NAME[tab.name];
  for (const [pattern, icon] of BY_PATTERN) if (pattern.test(tab.name)) return icon;
  return BY_POSITION[position % BY_POSITION.length];
}
