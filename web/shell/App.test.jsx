// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { createRoot } from "react-dom/client";
import { act } from "react";
import { App } from "./App.jsx";

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

describe("App", () => {
  it("renders the product name into the root element", async () => {
    const host = document.createElement("div");
    document.body.append(host);
    await act(async () => createRoot(host).render(<App />));
    expect(host.querySelector("h1").textContent).toBe("Varnok");
  });
});
