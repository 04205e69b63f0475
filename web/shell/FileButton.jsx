// A file field drawn as the page's own button with a Vietnamese label, and the chosen file's name
// (or "Chưa chọn tệp") beside it, so no part of the browser's English file control shows. `empty`
// tells it that the file it showed is no longer in use.
import { useEffect, useState } from "react";

export function FileButton({ label, accept, onChange, inputRef, multiple, disabled, empty = false, showName = true, className = "", ...rest }) {
  const [name, setName] = useState("");
  useEffect(() => {
    if (empty) setName("");
  }, [empty]);
  const change = (event) => {
    const files = [...(event.target.files ?? [])];
    setName(files.map((f) => f.name).join(", "));
    onChange?.(event);
  };
  return (
    <span className="file-choice">
      <label className={`button file-button ${className}`.trim()} aria-disabled={disabled || undefined}>
        {label}
        <input ref={inputRef} type="file" accept={accept} multiple={multiple} disabled={disabled} onChange={change} {...rest} />
      </label>
      {showName && <span className="file-name">{name || "Chưa chọn tệp"}</span>}
    </span>
  );
}
