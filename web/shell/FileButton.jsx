// The page's one file field: a Vietnamese button with the chosen file's name (or "Chưa chọn tệp")
// beside it, so no part of the browser's English file control shows. The browser's control sits
// transparent over the button and still takes the click and the keyboard.
//
// `fileName` names the file the page holds now, however it came (a picture made by the assist, a
// restored design): when given it is shown instead of the last file chosen here. `empty` tells it
// that the file it showed is no longer in use; `placeholder` is shown while no name is known.
// Inside a field's own <label> pass `bare`: the
// button is then drawn without a label of its own, and the field's label opens the chooser.
import { useEffect, useState } from "react";

export function FileButton({
  label,
  accept,
  onChange,
  inputRef,
  multiple,
  disabled,
  empty = false,
  fileName,
  placeholder = "Chưa chọn tệp",
  showName = true,
  bare = false,
  className = "",
  ...rest
}) {
  const [chosen, setChosen] = useState("");
  useEffect(() => {
    if (empty) setChosen("");
  }, [empty]);
  const change = (event) => {
    const files = [...(event.target.files ?? [])];
    setChosen(files.length > 1 ? `${files.length} tệp: ${files.map((f) => f.name).join(", ")}` : files[0]?.name ?? "");
    onChange?.(event);
  };
  const Button = bare ? "span" : "label";
  const shown = fileName !== undefined && fileName !== null ? fileName : chosen;
  return (
    <span className="file-choice">
      <Button className={`button file-button ${className}`.trim()} aria-disabled={disabled || undefined}>
        {label ?? (multiple ? "Chọn các tệp" : "Chọn tệp")}
        <input ref={inputRef} type="file" accept={accept} multiple={multiple} disabled={disabled} onChange={change} {...rest} />
      </Button>
      {showName && <span className="file-name">{shown || placeholder}</span>}
    </span>
  );
}
