// The one font control of every workspace that sets text: the workspace's built-in fonts, each
// with its preview picture, and inside the desktop application the fonts installed on the
// machine, each with a live sample. A hidden native select carries the value for forms and
// tests; the visible control is a combobox with a searchable list in a popover.
import { useCallback, useEffect, useId, useLayoutEffect, useMemo, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { isDesktop } from "../shell/native.js";
import { foldFontLabel } from "./fontText.js";
import { InstalledFontSample } from "./InstalledFontSample.jsx";
import { isSystemFontId, loadInstalledFonts } from "./installedFonts.js";
import { DEFAULT_POPOVER_BOX, placePopover } from "./popoverPlacement.js";
import "./fonts.css";

export function builtInPreviewUrl(entry) {
  return entry.previewUrl || `/fonts/previews/${encodeURIComponent(String(entry.value).toLowerCase())}.svg`;
}

function useInstalledFonts(allowInstalled) {
  const [state, setState] = useState({ installed: [], loaded: false });
  useEffect(() => {
    if (!allowInstalled || !isDesktop()) {
      setState((was) => (was.installed.length === 0 && !was.loaded ? was : { installed: [], loaded: false }));
      return undefined;
    }
    let current = true;
    loadInstalledFonts().then((installed) => current && setState({ installed, loaded: true }));
    return () => {
      current = false;
    };
  }, [allowInstalled]);
  return state;
}

export function FontPicker({
  fonts = [],
  allowInstalled = true,
  onValueChange,
  value,
  "aria-label": ariaLabel,
  disabled,
  ...selectProps
}) {
  const { installed, loaded } = useInstalledFonts(allowInstalled);
  const [search, setSearch] = useState("");
  const [open, setOpen] = useState(false);
  const [active, setActive] = useState(0);
  const [box, setBox] = useState(DEFAULT_POPOVER_BOX);
  const container = useRef(null);
  const trigger = useRef(null);
  const popover = useRef(null);
  const searchField = useRef(null);
  const list = useRef(null);
  const listId = useId();
  const optionId = (index) => `${listId}-option-${index}`;

  const options = useMemo(
    () => [
      ...fonts.map((entry) => ({ id: entry.value, label: entry.label, previewUrl: entry.previewUrl })),
      ...installed.map((font) => ({ id: font.id, label: font.label, font })),
    ],
    [fonts, installed],
  );
  const filtered = useMemo(() => {
    const wanted = foldFontLabel(search);
    return options.filter((option) => foldFontLabel(option.label).includes(wanted));
  }, [options, search]);

  const installedMatch = installed.find((font) => font.id === value);
  const builtInMatch = fonts.find((entry) => entry.value === value);
  const unknownSystemFont = !installedMatch && !builtInMatch && isSystemFontId(value);
  const shownLabel =
    installedMatch?.label ??
    builtInMatch?.label ??
    (unknownSystemFont ? (loaded ? "Font không có trên máy này" : "Đang kiểm tra font…") : "Chọn font");

  const place = useCallback(() => {
    if (!trigger.current) return;
    const rect = trigger.current.getBoundingClientRect();
    setBox(placePopover(rect, { width: window.innerWidth, height: window.innerHeight }));
  }, []);

  const openList = () => {
    setSearch("");
    const current = options.findIndex((option) => option.id === value);
    setActive(current >= 0 ? current : 0);
    setOpen((was) => !was);
  };
  const close = (focusTrigger) => {
    setOpen(false);
    if (focusTrigger) trigger.current?.focus();
  };
  const choose = (option) => {
    onValueChange?.(option.id);
    close(true);
  };

  // While open: placed at once and on every resize and scroll; a press outside closes it.
  useLayoutEffect(() => {
    if (!open) return undefined;
    place();
    searchField.current?.focus();
    const pressed = (event) => {
      if (trigger.current?.contains(event.target) || popover.current?.contains(event.target)) return;
      setOpen(false);
    };
    window.addEventListener("resize", place);
    window.addEventListener("scroll", place, true);
    document.addEventListener("pointerdown", pressed);
    return () => {
      window.removeEventListener("resize", place);
      window.removeEventListener("scroll", place, true);
      document.removeEventListener("pointerdown", pressed);
    };
  }, [open, place]);

  useEffect(() => {
    if (!open) return;
    list.current?.querySelector(".font-option-active")?.scrollIntoView?.({ block: "nearest" });
  }, [open, active]);

  const triggerKey = (event) => {
    if (open || (event.key !== "ArrowDown" && event.key !== "ArrowUp")) return;
    event.preventDefault();
    openList();
  };
  const popoverKey = (event) => {
    const last = filtered.length - 1;
    const moves = {
      ArrowDown: () => Math.min(active + 1, last),
      ArrowUp: () => Math.max(active - 1, 0),
      Home: () => 0,
      End: () => Math.max(last, 0),
    };
    if (moves[event.key]) {
      event.preventDefault();
      setActive(moves[event.key]());
    } else if (event.key === "Enter") {
      event.preventDefault();
      if (filtered[active]) choose(filtered[active]);
    } else if (event.key === "Escape") {
      event.preventDefault();
      close(true);
    }
  };

  const popoverHost = open ? (container.current?.closest(".studio-shell") ?? document.body) : null;

  return (
    <div className="font-picker" ref={container}>
      <select
        className="font-native-select"
        aria-hidden="true"
        tabIndex={-1}
        {...selectProps}
        disabled={disabled}
        value={value ?? ""}
        onChange={(event) => onValueChange?.(event.target.value)}
      >
        <optgroup label="Font Varnok">
          {fonts.map((entry) => (
            <option key={entry.value} value={entry.value}>
              {entry.label}
            </option>
          ))}
        </optgroup>
        {installed.length > 0 && (
          <optgroup label="Font trên máy">
            {installed.map((font) => (
              <option key={font.id} value={font.id}>
                {font.label}
              </option>
            ))}
          </optgroup>
        )}
        {unknownSystemFont && <option value={value}>{shownLabel}</option>}
      </select>
      <button
        type="button"
        ref={trigger}
        className="font-picker-trigger"
        role="combobox"
        aria-label={`Chọn ${ariaLabel ?? "font chữ"}`}
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-controls={open ? listId : undefined}
        disabled={disabled}
        onClick={openList}
        onKeyDown={triggerKey}
      >
        <span className="font-picker-label">{shownLabel}</span>
        <span className="font-picker-caret" aria-hidden="true">
          ⌄
        </span>
      </button>
      {popoverHost &&
        createPortal(
          <div
            ref={popover}
            className="font-popover"
            data-own-escape
            style={{ left: box.left, top: box.top, width: box.width, maxHeight: box.height }}
            onKeyDown={popoverKey}
          >
            <input
              ref={searchField}
              type="search"
              className="font-search"
              aria-label="Tìm font theo tên"
              placeholder="Tìm tên font…"
              value={search}
              aria-controls={listId}
              aria-activedescendant={filtered[active] ? optionId(active) : undefined}
              onChange={(event) => {
                setSearch(event.target.value);
                setActive(0);
              }}
            />
            <div ref={list} id={listId} className="font-sample-list" role="listbox" aria-label="Danh sách font">
              {filtered.map((option, index) => (
                <button
                  type="button"
                  key={option.id}
                  id={optionId(index)}
                  role="option"
                  tabIndex={-1}
                  aria-label={option.label}
                  aria-selected={option.id === value}
                  className={index === active ? "font-sample-option font-option-active" : "font-sample-option"}
                  onClick={() => choose(option)}
                >
                  <span className="font-option-name">
                    <span className="font-option-label">{option.label}</span>
                    {option.font && <span className="font-option-mark">Trên máy</span>}
                  </span>
                  {option.font ? (
                    <InstalledFontSample font={option.font} />
                  ) : (
                    <span className="font-sample">
                      <img
                        className="font-sample-image"
                        src={builtInPreviewUrl({ value: option.id, previewUrl: option.previewUrl })}
                        alt={`Mẫu font ${option.label}`}
                        loading="lazy"
                      />
                    </span>
                  )}
                </button>
              ))}
              {filtered.length === 0 && (
                <p className="font-empty" role="status">
                  Không tìm thấy font.
                </p>
              )}
            </div>
          </div>,
          popoverHost,
        )}
    </div>
  );
}
