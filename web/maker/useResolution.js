// The picture follows the processing resolution: when `res` (or the design) changes, the kept
// file is read again at the new longest side, or the kept picture is scaled down, and the edits
// move with it. No build runs meanwhile.
import { useEffect, useRef, useState } from "react";
import { downscalePicture, loadImageFile } from "./makerPicture.js";
import { previewDataUrlSync } from "./previewImage.js";
import { errorText, rescaleEdits } from "./studioState.js";

export function useResolution({ doc, base, live, setDoc, setImageUrl, setError }) {
  const [resizing, setResizing] = useState(false);
  const first = useRef(true);
  const res = doc.values.res;
  useEffect(() => {
    if (first.current) {
      first.current = false;
      return undefined;
    }
    const longest = Number(res);
    if (!doc.source || !base || base.id !== doc.id || !Number.isFinite(longest) || longest < 1) return undefined;
    let open = true;
    live.current.resizing = true;
    setResizing(true);
    (async () => {
      try {
        const next = base.file ? await loadImageFile(base.file, longest) : downscalePicture(base.picture, longest);
        const d = live.current.doc;
        if (!open || d.id !== base.id || !d.source) return;
        const old = d.source;
        if (next.width === old.width && next.height === old.height && next.rgba === old.rgba) return;
        const out = { ...d, source: next, edits: rescaleEdits(d.edits, old, next) };
        live.current.doc = out;
        setDoc(out);
        setImageUrl(previewDataUrlSync(next));
      } catch (e) {
        if (open) setError(errorText(e));
      } finally {
        if (open) {
          live.current.resizing = false;
          setResizing(false);
        }
      }
    })();
    return () => {
      open = false;
      live.current.resizing = false;
      setResizing(false);
    };
  }, [doc.id, res]); // eslint-disable-line react-hooks/exhaustive-deps
  return resizing;
}
