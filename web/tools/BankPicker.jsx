// A searchable bank list behind one button; it answers the chosen bank's BIN.
import { ChevronDown } from "lucide-react";
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { bankButtonText, placeBankList, searchBanks } from "./banks.js";

export function BankPicker({ value, onChange, id }) {
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState("");
  const [active, setActive] = useState(0);
  const [box, setBox] = useState(null);
  const buttonRef = useRef(null);
  const listRef = useRef(null);
  const rootRef = useRef(null);
  const matches = searchBanks(query);

  useLayoutEffect(() => {
    if (!open) return;
    const place = () => {
      const r = buttonRef.current.getBoundingClientRect();
      setBox(placeBankList(r, { width: window.innerWidth, height: window.innerHeight }));
    };
    place();
    window.addEventListener("resize", place);
    return () => window.removeEventListener("resize", place);
  }, [open]);

  useEffect(() => {
    if (!open) return;
    const outside = (event) => {
      if (!rootRef.current?.contains(event.target)) setOpen(false);
    };
    document.addEventListener("pointerdown", outside);
    return () => document.removeEventListener("pointerdown", outside);
  }, [open]);

  useEffect(() => {
    listRef.current?.querySelector('[data-active="true"]')?.scrollIntoView?.({ block: "nearest" });
  }, [active, open]);

  const toggle = () => {
    setQuery("");
    setActive(0);
    setOpen((o) => !o);
  };
  const choose = (bank) => {
    onChange(bank.bin);
    setOpen(false);
    buttonRef.current?.focus();
  };
  const onKey = (event) => {
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      const step = event.key === "ArrowDown" ? 1 : -1;
      setActive((a) => Math.max(0, Math.min(matches.length - 1, a + step)));
    } else if (event.key === "Enter") {
      event.preventDefault();
      if (matches[active]) choose(matches[active]);
    } else if (event.key === "Escape" || event.key === "Tab") {
      setOpen(false);
    }
  };

  return (
    <div className="bank-picker" ref={rootRef}>
      <button type="button" id={id} className="button bank-button" ref={buttonRef} aria-haspopup="listbox" aria-expanded={open} onClick={toggle}>
        <span>{bankButtonText(value)}</span>
        <ChevronDown size={15} aria-hidden="true" />
      </button>
      {open && (
        <div className="bank-popover" data-own-escape style={box ? { left: box.left, top: box.top, width: box.width, maxHeight: box.height } : undefined}>
          <label className="bank-search">
            <span className="visually-hidden">Tìm ngân hàng</span>
            <input
              autoFocus
              type="search"
              aria-label="Tìm ngân hàng"
              placeholder="Tìm tên ngân hàng…"
              value={query}
              onChange={(e) => {
                setQuery(e.target.value);
                setActive(0);
              }}
              onKeyDown={onKey}
            />
          </label>
          <ul role="listbox" ref={listRef} aria-label="Ngân hàng">
            {matches.map((bank, i) => (
              <li
                key={bank.bin + bank.shortName}
                role="option"
                aria-selected={bank.bin === value}
                data-active={i === active}
                onPointerEnter={() => setActive(i)}
                onClick={() => choose(bank)}
              >
                <strong>{bank.shortName}</strong>
                <span>{bank.name}</span>
              </li>
            ))}
            {matches.length === 0 && <li className="bank-empty">Không tìm thấy ngân hàng.</li>}
          </ul>
        </div>
      )}
    </div>
  );
}
