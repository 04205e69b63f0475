// The automatic build of a workspace: a build falls due once per key (one key per design revision)
// after the delay fixed when the key first became due; it waits while the workspace is busy and
// starts as soon as it is free and the time has come. Turning it off forgets the key, so a design
// opened again at a revision already built is built again. `run` answers `false` (at once, not a
// promise) when it finds the workspace busy: the drawn state can lag the work just claimed, and
// such a key stays due and is looked at again shortly, with the state drawn by then (a build that
// ended meanwhile and showed this revision makes it no longer due), instead of counting as built.
import { useEffect, useRef, useState } from "react";

const RETRY_MS = 50;

export function useAutoBuild(key, enabled, busy, run, delay = 800) {
  const due = useRef(null); // {key, at}
  const ran = useRef(null);
  const runRef = useRef(run);
  runRef.current = run;
  const [retry, setRetry] = useState(0);

  useEffect(() => {
    if (!enabled) {
      due.current = null;
      ran.current = null;
      return undefined;
    }
    if (due.current?.key !== key) due.current = { key, at: Date.now() + delay };
    if (busy || ran.current === key) return undefined;
    let timer = setTimeout(() => {
      ran.current = key;
      if (runRef.current() !== false) return;
      ran.current = null;
      timer = setTimeout(() => setRetry((n) => n + 1), RETRY_MS);
    }, Math.max(0, due.current.at - Date.now()));
    return () => clearTimeout(timer);
  }, [key, enabled, busy, delay, retry]);
}
