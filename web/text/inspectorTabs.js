// Sorts a workspace's side-panel controls into the inspector's tabs: its own search label, one tab
// per collapsible group, one per top-level key of a sectioned settings value, and the general tab.
import { Children, Fragment, cloneElement, isValidElement } from "react";

export const TIMETABLE_GROUP_LABELS = Object.freeze({
  bang: "Bảng nền", dau: "Lề đầu bảng", tieuDe: "Tiêu đề", khungTen: "Khung tên", nhanBuoi: "Nhãn buổi",
  ngay: "Ngày trong tuần", o: "Ô gắn thẻ", buoi: "Buổi học", monHoc: "Thẻ môn học", ngam: "Ngàm gắn", treo: "Lỗ treo",
  sticker: "Trang trí", ngan: "Đường ngăn", mau: "Màu sắc",
});

export const TIMETABLE_COLOR_PARTS = Object.freeze({
  bang: ["nen", "lop"], tieuDe: ["chuTieuDe", "nenTieuDe"], khungTen: ["theTen", "chuTheTen", "nenTheTen"],
  nhanBuoi: ["nhanBuoi"], ngay: ["nhan", "chuNgay"], o: ["lop"], buoi: ["buoi"], monHoc: ["theMon", "chuTheMon", "nenTheMon"],
});

// The mark a workspace puts on the controls that stay when a template brings its own groups.
export const CONFIG_TOOL = "data-config-tool";
const SECTION_SKIPPED = new Set(["phienBan", "dau", "ngan", "mau"]);
const SEARCH_LABEL = "Tìm thông số";

const isObject = (v) => typeof v === "object" && v !== null && !Array.isArray(v);

// The plain text of an element tree (strings and numbers only).
export function textOf(node) {
  if (node === null || node === undefined || typeof node === "boolean") return "";
  if (typeof node === "string" || typeof node === "number") return String(node);
  if (Array.isArray(node)) return node.map(textOf).join("");
  if (isValidElement(node)) return textOf(node.props.children);
  return "";
}

// Fragments opened, every element keyed by its position path; `ownKey` keeps the key it came with.
export function flattenChildren(children, prefix = "") {
  const out = [];
  const visit = (node, path) => {
    if (Array.isArray(node)) {
      node.forEach((child, i) => visit(child, `${path}.${i}`));
      return;
    }
    if (!isValidElement(node)) return;
    if (node.type === Fragment) {
      visit(node.props.children, path);
      return;
    }
    out.push({ element: cloneElement(node, { key: path }), ownKey: node.key });
  };
  visit(children, prefix || "c");
  return out;
}

function groupTab({ element, ownKey }) {
  const kids = Children.toArray(element.props.children);
  const summary = kids.find((k) => isValidElement(k) && k.type === "summary");
  const summaryText = summary ? textOf(summary).trim() : "";
  return {
    id: ownKey ?? summaryText,
    name: summaryText || "Tùy chọn",
    match: element.props.open === true,
    content: kids.filter((k) => k !== summary),
    kind: "group",
  };
}

// One tab per top-level key; each renders the same element over that key's value alone.
function sectionedTabs(element) {
  const { value, onChange } = element.props;
  const tabs = [];
  const write = (key) => (next) => onChange({ ...value, [key]: next });
  const sub = (key, extra = {}) => cloneElement(element, { key, value: value[key], path: key, onChange: write(key), sectioned: undefined, ...extra });
  for (const key of Object.keys(value)) {
    if (SECTION_SKIPPED.has(key)) continue;
    const content = [sub(key)];
    if (key === "bang") {
      for (const folded of ["dau", "ngan"]) {
        if (!Object.hasOwn(value, folded)) continue;
        content.push({ folded: TIMETABLE_GROUP_LABELS[folded], key: folded, element: sub(folded) });
      }
    }
    const colours = TIMETABLE_COLOR_PARTS[key];
    if (colours && isObject(value.mau)) {
      const picked = Object.fromEntries(colours.filter((c) => Object.hasOwn(value.mau, c)).map((c) => [c, value.mau[c]]));
      const colourForm = cloneElement(element, {
        key: "mau",
        value: picked,
        path: "mau",
        sectioned: undefined,
        onChange: (next) => onChange({ ...value, mau: { ...value.mau, ...next } }),
      });
      content.push({ folded: "Màu thành phần", key: "mau", element: colourForm });
    }
    tabs.push({ id: key, name: TIMETABLE_GROUP_LABELS[key] ?? key, match: false, content, kind: "section" });
  }
  return tabs;
}

const isSectioned = (el) =>
  el.props.sectioned === true && isObject(el.props.value) && typeof el.props.onChange === "function" && el.props.path === undefined;

// {searchLabel, tabs}: the general tab first (unless a template page has nothing for it), then
// every other tab in the order its control came.
export function buildTabs(children, model = "") {
  let searchLabel = null;
  const general = [];
  const others = [];
  for (const item of flattenChildren(children)) {
    const { element } = item;
    if (element.type === "label" && textOf(element).trim().startsWith(SEARCH_LABEL)) searchLabel = element;
    else if (element.type === "details") others.push(groupTab(item));
    else if (isSectioned(element)) others.push(...sectionedTabs(element));
    else general.push(element);
  }
  const tabs = [];
  if (!(model === "studio" && general.length === 0)) {
    const name = model.startsWith("maker") ? "Ảnh & mẫu" : "Nội dung & mẫu";
    tabs.push({ id: "general", name, match: false, content: general, kind: "general" });
  }
  return { searchLabel, tabs: [...tabs, ...others], general };
}

export function initialTab(model) {
  if (model === "timetable") return "tieuDe";
  if (model === "studio") return "first";
  return "general";
}

// The id of the tab to show: the wanted one when it exists, else the first.
export function settleActive(tabs, wanted) {
  return tabs.some((t) => t.id === wanted) ? wanted : (tabs[0]?.id ?? null);
}
