// The running log under a workspace's preview: job status, size, warnings and errors as they come,
// and which fields the user changed, once the editing has paused.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import "./build-console.css";
import {
  READY_LINE,
  createAssetVersions,
  flattenConfiguration,
  jobLines,
  jobState,
  plainLine,
  settingLines,
} from "./consoleLines.js";

export { plainLine, sizeLine } from "./consoleLines.js";

const SETTLE_MS = 400;
// Within this many pixels of the end the log keeps following new lines.
const FOLLOW_SLACK = 20;

export function BuildConsole({ job, revision, busy = false, error = "", context, configuration, labels = {}, values = {} }) {
  const [lines, setLines] = useState([{ level: "INFO", message: READY_LINE }]);
  const append = (more) => more.length && setLines((old) => [...old, ...more.map((l) => ({ ...l, message: plainLine(l.message) }))]);

  const versionOf = useRef(null);
  versionOf.current ??= createAssetVersions();
  const flat = flattenConfiguration(configuration, versionOf.current);
  const flatKey = JSON.stringify([...flat]);
  const remembered = useRef(null);
  const latest = useRef({ labels, values, flat });
  latest.current = { labels, values, flat };
  // The changes made since the remembered flattening, as lines; the newest flattening becomes the
  // remembered one.
  const settle = () => {
    if (remembered.current === null) return [];
    const now = latest.current.flat;
    const lines = settingLines(remembered.current, now, latest.current.labels, latest.current.values);
    remembered.current = now;
    return lines.map((message) => ({ level: "INFO", message }));
  };

  // A build that a change caused comes after the change in the log: the change's lines, still
  // waiting for the editing to pause, are written before the build's own.
  const state = jobState({ job, busy, error, context });
  const stateKey = JSON.stringify(state);
  useEffect(() => {
    append([...settle(), ...jobLines(state)]);
  }, [stateKey]); // eslint-disable-line react-hooks/exhaustive-deps

  useEffect(() => {
    if (remembered.current === null) {
      remembered.current = flat;
      return undefined;
    }
    const timer = setTimeout(() => append(settle()), SETTLE_MS);
    return () => clearTimeout(timer);
  }, [flatKey]); // eslint-disable-line react-hooks/exhaustive-deps

  // The log follows its newest line by scrolling itself only (scrolling it into view would move
  // the whole page), and only while the user has not scrolled up to read.
  const box = useRef(null);
  const following = useRef(true);
  // Where the log last scrolled itself. Its own scroll event arrives a frame later, often after
  // more lines came: measured then, it would look like the user had scrolled up.
  const ownTop = useRef(-1);
  const toEnd = (b) => {
    b.scrollTop = b.scrollHeight;
    ownTop.current = b.scrollTop;
  };
  useLayoutEffect(() => {
    if (box.current && following.current) toEnd(box.current);
  }, [lines]);
  // A log that was hidden (its workspace not shown) or whose lines rewrapped has its end
  // elsewhere by the time it is seen: it follows again when its size or its content's changes.
  useEffect(() => {
    const b = box.current;
    if (!b || typeof ResizeObserver !== "function") return undefined;
    const observer = new ResizeObserver(() => {
      if (following.current) toEnd(b);
    });
    observer.observe(b);
    if (b.firstElementChild) observer.observe(b.firstElementChild);
    return () => observer.disconnect();
  }, []);
  const onScroll = () => {
    const b = box.current;
    if (!b) return;
    if (b.scrollHeight - b.scrollTop - b.clientHeight <= FOLLOW_SLACK) following.current = true;
    else if (Math.abs(b.scrollTop - ownTop.current) > 1) following.current = false;
  };

  const failure = state.failure ? plainLine(state.failure) : null;
  const alertAt = useMemo(() => (failure ? lines.findLastIndex((l) => l.level === "ERROR" && l.message === failure) : -1), [lines, failure]);

  return (
    <section className="build-console-panel" aria-label="Bảng thông báo" data-revision={revision}>
      <header className="build-console-head">
        <span>Console</span>
        <span>{`${lines.length} dòng`}</span>
      </header>
      <div className="build-console" data-revision={revision} ref={box} onScroll={onScroll}>
        <ol>
          {lines.map((line, i) => (
            // Number and level are drawn by the style sheet, so the item's text is the message.
            <li key={i} data-n={String(i + 1).padStart(2, "0")} data-level={line.level} role={i === alertAt ? "alert" : undefined}>
              {line.message}
            </li>
          ))}
        </ol>
      </div>
    </section>
  );
}
