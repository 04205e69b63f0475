// @vitest-environment happy-dom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { ColorInput, ColorSelect } from "./ColorControls.jsx";

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

let host, root;
beforeEach(() => {
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
});
afterEach(async () => {
  await act(async () => root.unmount());
  host.remove();
});
const render = (element) => act(async () => root.render(element));

describe("ColorInput", () => {
  it("shows its value as a swatch and in upper case, hidden from assistive technology", async () => {
    await render(<ColorInput value="#1a2b3c" aria-label="Màu chữ" onChange={() => {}} />);
    const control = host.querySelector(".color-control.color-input");
    expect(control.querySelector(".color-swatch").style.background).toBe("#1a2b3c");
    expect(control.querySelector(".color-value").textContent).toBe("#1A2B3C");
    expect([...control.querySelectorAll("[aria-hidden='true']")].length).toBe(2);
    const input = control.querySelector("input");
    expect([input.type, input.value, input.getAttribute("aria-label")]).toEqual(["color", "#1a2b3c", "Màu chữ"]);
    expect(control.classList.contains("color-control-disabled")).toBe(false);
    await render(<ColorInput value="#1a2b3c" disabled onChange={() => {}} />);
    expect(host.querySelector(".color-control").classList.contains("color-control-disabled")).toBe(true);
  });
});

describe("ColorSelect", () => {
  it("fills its swatch with the colour, or marks it empty, beside the caller's select", async () => {
    await render(
      <ColorSelect color="#ff0000" aria-label="Màu" value="do" onChange={() => {}}>
        <option value="do">Đỏ</option>
      </ColorSelect>,
    );
    expect(host.querySelector(".color-control.color-select .color-swatch").style.background).toBe("#ff0000");
    expect(host.querySelector("select").getAttribute("aria-label")).toBe("Màu");
    await render(<ColorSelect aria-label="Màu" />);
    expect(host.querySelector(".color-swatch").className).toBe("color-swatch color-control-empty");
  });
});
