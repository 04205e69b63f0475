// The picture follows the processing resolution: when `res` changes, the kept
// file is read again at the new longest side, or the kept picture is scaled down, and the edits
// move with it. No build runs meanwhile.
//
// "Resizing" holds from the very render that brings the new resolution, not from an effect after
// it: otherwise the automatic build of that revision could fall due (and be refused) before the
// flag is seen, and with the reading done quickly the flag's rise and fall would never reach a
// render, leaving the revision unbuilt.
import { useEffect, useState } from "react";
import { downscalePicture, loadImageFile } from "./makerPicture.js";
import { previewDataUrlSync } from "./previewImage.js";
import { errorText, rescaleEdits } from "./studioState.js";

export function useResolution({ doc, base, live, setDoc, setImageUrl, setError }) {
  const res = doc.values.res;
  // The design and resolution the picture was last read for.
  const [readFor, setReadFor] = useState({ id: doc.id, res });
  const longest = Number(res);
  const possible = doc.source !== null && base !== null && base.id === doc.id && Number.isFinite(longest) && longest >= 1;
  // Another design (opened, restored at start, from a template) comes with its picture as it was
  // kept: that picture is the one to follow from here on, not one to read again. Read again, a
  // picture the assist enlarged would be cut back to the resolution at every start.
  const otherDesign = readFor.id !== doc.id;
  const moved = otherDesign || readFor.res !== res;
  // Nothing to read again (no picture yet): the picture loaded next is read at this resolution.
  if (moved && (otherDesign || !possible)) setReadFor({ id: doc.id, res });
  const resizing = moved && !otherDesign && possible;

  useEffect(() => {
    if (!resizing) return undefined;
    let open = true;
    live.current.resizing = true;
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
          setReadFor({ id: base.id, res });
        }
      }
    })();
    return () => {
      open = false;
    };
  }, [doc.id, res, resizing]); // eslint-disable-line react-hooks/exhaustive-deps
  return resizing;
}
