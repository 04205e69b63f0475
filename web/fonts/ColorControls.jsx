// The two colour controls the workspaces set beside the font picker: a colour input that shows
// its value, and a select with a swatch of the chosen colour.
import "./fonts.css";

export function ColorInput({ value, ...inputProps }) {
  const classes = "color-control color-input" + (inputProps.disabled ? " color-control-disabled" : "");
  return (
    <span className={classes}>
      <span className="color-swatch" style={{ background: value }} aria-hidden="true" />
      <span className="color-value" aria-hidden="true">
        {String(value ?? "").toUpperCase()}
      </span>
      <input type="color" value={value} {...inputProps} />
    </span>
  );
}

export function ColorSelect({ color, ...selectProps }) {
  return (
    <span className="color-control color-select">
      <span
        className={color ? "color-swatch" : "color-swatch color-control-empty"}
        style={color ? { background: color } : undefined}
        aria-hidden="true"
      />
      <select {...selectProps} />
    </span>
  );
}
