// A number input that reports numbers and keeps the user's own text while they type (see
// numberText.js); leaving the field shows the stored value again.
import { useState } from "react";
import { parseNumberText, shownNumberText } from "./numberText.js";

export function NumberInput({ value, onValueChange, parse = parseNumberText, onBlur, ...rest }) {
  const [draft, setDraft] = useState(null);
  return (
    <input
      type="number"
      {...rest}
      value={shownNumberText(draft, value, parse)}
      onChange={(e) => {
        setDraft(e.target.value);
        onValueChange(parse(e.target.value));
      }}
      onBlur={(e) => {
        setDraft(null);
        onBlur?.(e);
      }}
    />
  );
}
