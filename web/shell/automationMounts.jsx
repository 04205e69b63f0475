// Only under the application's test switch (the shell then sets __VARNOK_AUTOMATION__): lets the
// end-to-end tests mount a single component that no workspace shows yet, inside the real shell
// with the real native bridge. Users never reach this.
import { useState } from "react";
import { createRoot } from "react-dom/client";
import { FontPicker } from "../fonts/FontPicker.jsx";
import ImageAssist from "../maker/ImageAssist.jsx";
import { previewDataUrlSync } from "../maker/previewImage.js";
import { TemplateLibraryButton } from "../templates/TemplateLibrary.jsx";

function PickerHarness({ host, initial, ...props }) {
  const [value, setValue] = useState(initial);
  return (
    <FontPicker
      {...props}
      value={value}
      onValueChange={(next) => {
        host.dataset.value = next;
        setValue(next);
      }}
    />
  );
}

const mounts = {
  // {fonts, value, "aria-label"} -> the picker in a panel at the top of the shell.
  fontPicker({ value = "", ...props } = {}) {
    const host = document.createElement("div");
    host.className = "automation-mount";
    host.style.cssText = "position:fixed;left:24px;top:88px;width:320px;z-index:50;";
    (document.querySelector(".studio-shell") ?? document.body).append(host);
    createRoot(host).render(<PickerHarness host={host} initial={value} {...props} />);
    return true;
  },
  // {app} -> the template library button of that app; templates handed on land in host.dataset.
  templateLibrary({ app = "maker" } = {}) {
    const host = document.createElement("div");
    host.className = "automation-mount";
    host.style.cssText = "position:fixed;left:24px;top:88px;z-index:50;";
    (document.querySelector(".studio-shell") ?? document.body).append(host);
    createRoot(host).render(<TemplateLibraryButton app={app} apply={(doc) => (host.dataset.applied = JSON.stringify(doc))} />);
    return true;
  },
  // {image, connection} -> the picture assist on that picture; each result picture lands in
  // host.dataset.applied (its size) and window.__varnokAssistResult (the picture itself).
  imageAssist({ image, connection } = {}) {
    const host = document.createElement("div");
    host.className = "automation-mount";
    host.style.cssText = "position:fixed;left:24px;top:88px;width:360px;z-index:50;background:#fff;";
    (document.querySelector(".studio-shell") ?? document.body).append(host);
    const apply = (picture) => {
      globalThis.__varnokAssistResult = picture;
      host.dataset.applied = `${picture.width}x${picture.height}`;
    };
    createRoot(host).render(<ImageAssist image={image} previewUrl={previewDataUrlSync(image)} service={{ connection }} onApply={apply} />);
    return true;
  },
};

export function installAutomationMounts() {
  if (globalThis.__VARNOK_AUTOMATION__ !== true) return;
  globalThis.__varnokMounts = mounts;
}
