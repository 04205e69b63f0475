// The running log under a workspace's preview: job status, size, warnings and errors as they come,
// and which fields the user changed, once the editing has paused.
import { useEffect, useMemo, useRef, useState } from "react";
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

  const state = jobState({ job, busy, error, context });
  const stateKey = JSON.stringify(state);
  useEffect(() => {
    append(jobLines(state));
  }, [stateKey]); // eslint-disable-line react-hooks/exhaustive-deps

  const versionOf = useRef(null);
  versionOf.current ??= createAssetVersions();
  const flat = flattenConfiguration(configuration, versionOf.current);
  const flatKey = JSON.stringify([...flat]);
  const remembered = useRef(null);
  const latest = useRef({ labels, values });
  latest.current = { labels, values };
  useEffect(() => {
    if (remembered.current === null) {
      remembered.current = flat;
      return undefined;
    }
    const timer = setTimeout(() => {
      const lines = settingLines(remembered.current, flat, latest.current.labels, latest.current.values);
      remembered.current = flat;
      append(lines.map((message) => ({ level: "INFO", message })));
    }, SETTLE_MS);
    return () => clearTimeout(timer);
  }, [flatKey]); // eslint-disable-line react-hooks/exhaustive-deps

  // The log follows its newest line by scrolling itself only (scrolling it into view would move
  // the whole page), and only while the user has not scrolled up to read.
  const box = useRef(null);
  const following = useRef(true);
  useEffect(() => {
    if (box.current && following.current) box.current.scrollTop = box.current.scrollHeight;
  }, [lines]);
  const onScroll = () => {
    const b = box.current;
    if (b) following.current = b.scrollHeight - b.scrollTop - b.clientHeight <= FOLLOW_SLACK;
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
