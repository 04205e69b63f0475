// The recovery autosave of a workspace: it restores the newest stored design of its kind when the
// workspace opens, opens the designs the library hands over, and stores the current document as
// a design record 3 s after each saved edit, once the page is idle. It never throws; the status
// text says what happened.
import { useEffect, useRef, useState } from "react";
import { buildDesignRecord } from "./designRecord.js";
import { OPEN_DESIGN_EVENT, checkpointDesign, loadLatestDesign } from "./designStore.js";

export const SAVE_DELAY_MS = 3000;
const IDLE_TIMEOUT_MS = 2000;

// Waits for an idle moment of the page; answers the function that cancels the wait.
function whenIdle(callback) {
  if (typeof globalThis.requestIdleCallback === "function") {
    const handle = globalThis.requestIdleCallback(callback, { timeout: IDLE_TIMEOUT_MS });
    return () => globalThis.cancelIdleCallback(handle);
  }
  const timer = setTimeout(callback, 0);
  return () => clearTimeout(timer);
}

const messageOf = (error, fallback) => (error instanceof Error ? error.message : fallback);

export function useRecoveryAutosave(kind, document, apply, enabled = true, snapshotKey) {
  const key = snapshotKey ?? JSON.stringify(document);
  const [ready, setReady] = useState(false);
  const [status, setStatus] = useState("");
  const keyRef = useRef(key);
  keyRef.current = key;
  const applyRef = useRef(apply);
  applyRef.current = apply;
  const lastSaved = useRef("");
  const chain = useRef(Promise.resolve());

  // Restore the newest stored design, unless the user has edited meanwhile.
  useEffect(() => {
    let open = true;
    const startKey = keyRef.current;
    setReady(false);
    loadLatestDesign(kind)
      .then((stored) => {
        if (stored && open && keyRef.current === startKey) {
          // The workspace learns the document is a restore: nobody asked for it just now.
          applyRef.current(stored, { restored: true });
          setStatus("Đã phục hồi thiết kế trên máy");
        }
      })
      .catch(() => {})
      .finally(() => {
        if (open) setReady(true);
      });
    return () => {
      open = false;
    };
  }, [kind]);

  useEffect(() => {
    const onOpenDesign = (event) => {
      const detail = event.detail ?? {};
      if (detail.kind !== kind) return;
      try {
        const { document: checked } = buildDesignRecord(kind, detail.document);
        applyRef.current(checked);
        setStatus("Đã mở thiết kế từ thư viện");
      } catch (e) {
        setStatus(messageOf(e, "Thiết kế không hợp lệ"));
      }
    };
    window.addEventListener(OPEN_DESIGN_EVENT, onOpenDesign);
    return () => window.removeEventListener(OPEN_DESIGN_EVENT, onOpenDesign);
  }, [kind]);

  // The document of the render in which the snapshot key changed is the one saved; a later
  // change within the same key starts no new save.
  useEffect(() => {
    if (!ready || !enabled || key === lastSaved.current) return undefined;
    let current = true;
    let cancelIdle = null;
    const saved = document;
    const timer = setTimeout(() => {
      cancelIdle = whenIdle(() => {
        cancelIdle = null;
        const save = chain.current.then(() => checkpointDesign(kind, saved));
        chain.current = save.catch(() => {});
        save.then(
          () => {
            if (!current) return;
            lastSaved.current = key;
            setStatus("Đã lưu bản phục hồi trên máy");
          },
          (e) => {
            if (current) setStatus("Chưa lưu bản phục hồi: " + messageOf(e, "Lỗi lưu trữ"));
          },
        );
      });
    }, SAVE_DELAY_MS);
    return () => {
      current = false;
      clearTimeout(timer);
      cancelIdle?.();
    };
    // `document` is deliberately read only when the key changes.
  }, [key, kind, ready, enabled]);

  return status;
}
