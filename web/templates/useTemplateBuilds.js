// The build side of a template editor: a build 350 ms after the cache key last changed (or at
// once from the cache), at most one pending build (an older one is aborted), results kept per key.
import { useCallback, useEffect, useRef, useState } from "react";
import { createBuildCache } from "./buildCache.js";
import { isAbortError } from "./pinnedFetch.js";

export const BUILD_DELAY_MS = 350;

// build(signal) -> result for the current document; `key` names the current values.
export function useTemplateBuilds({ key, build, composing = false }) {
  const cache = useRef(null);
  cache.current ??= createBuildCache();
  const [state, setState] = useState({ result: null, resultKey: null, error: "", building: false });
  const [tick, setTick] = useState(0);
  const buildRef = useRef(build);
  buildRef.current = build;
  const controller = useRef(null);

  useEffect(() => {
    if (composing) return undefined;
    controller.current?.abort();
    const hit = cache.current.get(key);
    if (hit) {
      setState({ result: hit, resultKey: key, error: "", building: false });
      return undefined;
    }
    const ctrl = new AbortController();
    controller.current = ctrl;
    setState((s) => ({ ...s, building: true, error: "" }));
    const timer = setTimeout(async () => {
      try {
        const result = await buildRef.current(ctrl.signal);
        if (ctrl.signal.aborted) return;
        cache.current.put(key, result);
        setState({ result, resultKey: key, error: "", building: false });
      } catch (error) {
        if (ctrl.signal.aborted || isAbortError(error)) return;
        setState((s) => ({ ...s, error: error?.message || "Không dựng được mẫu.", building: false }));
      }
    }, BUILD_DELAY_MS);
    return () => {
      clearTimeout(timer);
      ctrl.abort();
    };
  }, [key, tick, composing]);

  // Drops the cached result of the current values and builds again.
  const rebuild = useCallback(() => {
    cache.current.delete(key);
    setTick((t) => t + 1);
  }, [key]);

  return { ...state, current: state.resultKey === key, rebuild };
}
