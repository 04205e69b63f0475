// The sample of one installed font, drawn by the native half. It is asked for only once its
// option scrolls within 100 px of the visible part of the font list.
import { useEffect, useRef, useState } from "react";
import { loadInstalledFontSample } from "./installedFonts.js";

export function svgDataUrl(svg) {
  return "data:image/svg+xml;charset=utf-8," + encodeURIComponent(svg);
}

export function InstalledFontSample({ font }) {
  const element = useRef(null);
  const [sample, setSample] = useState(null);

  useEffect(() => {
    let shown = true;
    setSample(null);
    const load = () =>
      loadInstalledFontSample(font.id).then(
        (svg) => shown && setSample(svg),
        () => {}, // the loading text stays; the next showing asks again
      );
    const target = element.current;
    if (typeof IntersectionObserver === "undefined" || !target) {
      load();
      return () => {
        shown = false;
      };
    }
    const observer = new IntersectionObserver(
      (entries) => {
        if (!entries.some((entry) => entry.isIntersecting)) return;
        observer.disconnect();
        load();
      },
      { root: target.closest(".font-sample-list"), rootMargin: "100px" },
    );
    observer.observe(target);
    return () => {
      shown = false;
      observer.disconnect();
    };
  }, [font.id]);

  return (
    <span ref={element} className="font-sample">
      {sample === null ? (
        <span className="font-sample-loading">Đang tải mẫu chữ…</span>
      ) : (
        <img className="font-sample-image" src={svgDataUrl(sample)} alt={`Mẫu font ${font.label}`} />
      )}
    </span>
  );
}
