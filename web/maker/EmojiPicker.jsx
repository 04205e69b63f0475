// "Thư viện emoji": search the built-in emoji by Vietnamese names, keep favourites on the machine,
// and hand the chosen emoji's SVG to the studio as its new source picture.
import { useMemo, useRef, useState } from "react";
import { exporter } from "../export/pipeline.js";
import { EMOJI_CATALOG, FAVORITES_KEY, PAGE_SIZE, checkEmojiFavorites, emojiImageUrl, searchEmoji } from "./emojiSearch.js";
import "./emoji-picker.css";

const MAX_IMPORT = 262_144;
const SETS = [
  ["twemoji", "Twemoji"],
  ["noto", "Noto"],
];

function readFavorites(storage) {
  try {
    return checkEmojiFavorites(JSON.parse(storage.getItem(FAVORITES_KEY)));
  } catch {
    return [];
  }
}

const messageOf = (error, fallback) => (error && typeof error.message === "string" && error.message ? error.message : fallback);

export function EmojiPicker({ onSelect, storage = globalThis.localStorage, saveJson = exporter.saveJson, fetchImage = (url) => fetch(url) }) {
  const [query, setQuery] = useState("");
  const [group, setGroup] = useState(-1);
  const [all, setAll] = useState(false);
  const [set, setSet] = useState("twemoji");
  const [offset, setOffset] = useState(0);
  const [onlyFavorites, setOnlyFavorites] = useState(false);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState("");
  const [favorites, setFavorites] = useState(() => readFavorites(storage));
  const fileInput = useRef(null);

  const results = useMemo(
    () => searchEmoji({ query, group, all, offset, favorites: onlyFavorites ? favorites : undefined }),
    [query, group, all, offset, onlyFavorites, favorites],
  );
  const favoriteSet = new Set(favorites);

  // The new list is stored first: the favourites shown never differ from the ones kept.
  const keep = (list) => {
    const checked = checkEmojiFavorites(list);
    try {
      storage.setItem(FAVORITES_KEY, JSON.stringify(checked));
    } catch {
      setMessage("Không lưu được emoji yêu thích trên máy.");
      return false;
    }
    setFavorites(checked);
    return true;
  };
  const firstPage = (apply) => (value) => {
    apply(value);
    setOffset(0);
  };

  const toggle = (entry) => {
    setMessage("");
    keep(favoriteSet.has(entry.id) ? favorites.filter((id) => id !== entry.id) : [entry.id, ...favorites]);
  };

  const choose = async (entry) => {
    if (busy) return;
    setBusy(true);
    setMessage("");
    try {
      let response;
      try {
        response = await fetchImage(emojiImageUrl(entry, set));
      } catch {
        response = null;
      }
      if (!response?.ok) throw new Error("Bộ nét này chưa có emoji đã chọn");
      const text = await response.text();
      onSelect(new File([text], `${entry.id}.svg`, { type: "image/svg+xml" }));
    } catch (error) {
      setMessage(messageOf(error, "Không đọc được emoji"));
    } finally {
      setBusy(false);
    }
  };

  const exportFavorites = async () => {
    setMessage("");
    try {
      await saveJson(favorites, "emoji-favorites.json");
    } catch (error) {
      setMessage(messageOf(error, "Không xuất được yêu thích"));
    }
  };

  const importFavorites = async (file) => {
    setMessage("");
    try {
      if (file.size > MAX_IMPORT) throw new Error("Danh sách vượt 256 KB");
      const parsed = JSON.parse(await file.text());
      const list = Array.isArray(parsed) ? parsed : parsed?.emoYeuThich;
      keep([...checkEmojiFavorites(list), ...favorites]);
    } catch (error) {
      setMessage(messageOf(error, "Không nhập được yêu thích"));
    }
  };

  return (
    <section className="emoji-picker" aria-label="Thư viện emoji">
      <strong>Thư viện emoji</strong>
      <input type="search" aria-label="Tìm emoji tiếng Việt" placeholder="Tìm emoji tiếng Việt" value={query} onChange={(e) => firstPage(setQuery)(e.target.value)} />
      <select aria-label="Nhóm emoji" value={group} onChange={(e) => firstPage(setGroup)(Number(e.target.value))}>
        <option value={-1}>Tất cả nhóm</option>
        {EMOJI_CATALOG.nhom.map((name, i) => (
          <option key={name} value={i}>
            {name}
          </option>
        ))}
      </select>
      <select aria-label="Bộ nét emoji" value={set} onChange={(e) => setSet(e.target.value)}>
        {SETS.map(([value, label]) => (
          <option key={value} value={value}>
            {label}
          </option>
        ))}
      </select>
      <label>
        <input type="checkbox" checked={all} onChange={(e) => firstPage(setAll)(e.target.checked)} />
        Hiện cả emoji cần chỉnh trước khi in
      </label>
      <label>
        <input type="checkbox" checked={onlyFavorites} onChange={(e) => firstPage(setOnlyFavorites)(e.target.checked)} />
        {`Chỉ emoji yêu thích (${favorites.length})`}
      </label>
      <div className="emoji-favorite-files">
        <button type="button" className="button" disabled={favorites.length === 0} onClick={exportFavorites}>
          Xuất emoji yêu thích
        </button>
        <button type="button" className="button" onClick={() => fileInput.current?.click()}>
          Nhập emoji yêu thích
        </button>
        <input
          ref={fileInput}
          type="file"
          accept=".json,application/json"
          hidden
          onChange={(e) => {
            const file = e.target.files?.[0];
            e.target.value = "";
            if (file) importFavorites(file);
          }}
        />
      </div>
      {message && <p role="alert">{message}</p>}
      <ul className="emoji-grid">
        {results.map((entry) => (
          <li key={entry.id}>
            <button type="button" title={entry.ten} aria-label={`Dùng emoji ${entry.ten}`} onClick={() => choose(entry)}>
              <img src={emojiImageUrl(entry, set)} alt="" width={38} height={38} loading="lazy" />
            </button>
            <button
              type="button"
              className="emoji-star"
              aria-label={`${favoriteSet.has(entry.id) ? "Bỏ yêu thích " : "Yêu thích "}${entry.ten}`}
              onClick={() => toggle(entry)}
            >
              {favoriteSet.has(entry.id) ? "★" : "☆"}
            </button>
          </li>
        ))}
      </ul>
      <nav className="emoji-pages">
        <button type="button" className="button" disabled={offset === 0 || busy} onClick={() => setOffset(Math.max(0, offset - PAGE_SIZE))}>
          Trang trước
        </button>
        <span>{`Trang ${offset / PAGE_SIZE + 1}`}</span>
        <button type="button" className="button" disabled={results.length < PAGE_SIZE || busy} onClick={() => setOffset(offset + PAGE_SIZE)}>
          Trang sau
        </button>
      </nav>
      <small>Twemoji CC-BY 4.0 · Noto Apache 2.0.</small>
    </section>
  );
}
