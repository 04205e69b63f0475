// The running log under a workspace's preview: job status, size, warnings and errors as they come,
// and which fields the user changed, once the editing has paused.
import { useEffect, useRef, useState } from "react";
import "./build-console.css";

const STATUS_TEXT = {
  queued: "Đang chờ xử lý",
  running: "Đang dựng mô hình…",
  succeeded: "Dựng mô hình hoàn tất",
  failed: "Dựng thất bại",
  cancelled: "Đã hủy",
};
const CONFIG_PAUSE_MS = 400;
const MAX_LINES = 200;

const oneDecimal = (n) => (Math.round(n * 10) / 10).toFixed(1);

export function sizeLine(m) {
  if (!m || ![m.rong, m.cao, m.day].every(Number.isFinite)) return null;
  return `Kích thước: ${oneDecimal(m.rong)} × ${oneDecimal(m.cao)} × ${oneDecimal(m.day)} mm`;
}

// The page's fonts carry no emoji: one in a line (a character a font lacks, a typed text) would
// show as an empty box, so the log writes its code point instead.
export function plainLine(text) {
  return String(text).replace(/(\p{Extended_Pictographic})\uFE0F?/gu, (all, c) => {
    const cp = c.codePointAt(0);
    return cp >= 0x1f000 ? `U+${cp.toString(16).toUpperCase()}` : all;
  });
}

// Leaf values of a configuration by dotted path.
export function leaves(value, path = "", out = new Map()) {
  if (typeof value === "object" && value !== null) {
    for (const [k, v] of Object.entries(value)) leaves(v, path === "" ? k : `${path}.${k}`, out);
  } else {
    out.set(path, value);
  }
  return out;
}

// What a value reads as in the log: the label the form shows for a stored word (`values` maps a
// path to its words' labels), "Bật"/"Tắt" for a switch, the text itself otherwise.
export function valueText(path, value, values = {}) {
  if (typeof value === "boolean") return value ? "Bật" : "Tắt";
  const words = values[path];
  if (words && Object.hasOwn(words, String(value))) return words[String(value)];
  return String(value);
}

export function changedLines(before, after, labels = {}, values = {}) {
  const was = leaves(before);
  const lines = [];
  for (const [path, value] of leaves(after)) {
    if (was.has(path) && Object.is(was.get(path), value)) continue;
    if (typeof value === "string" && value.length > 80) continue; // uploaded data, not worth a line
    lines.push(`Cập nhật ${labels[path] ?? path}: ${valueText(path, value, values)}`);
  }
  return lines;
}

export function BuildConsole({ job, revision, busy, error, configuration, labels, values }) {
  const [lines, setLines] = useState([]);
  const append = (more) => more.length && setLines((old) => [...old, ...more.map(plainLine)].slice(-MAX_LINES));

  const status = busy && !job ? "running" : job?.status;
  // A job identifier may stand for a whole document (template pages), so its revision counts too.
  const jobKey = job ? `${job.jobId}:${job.revision ?? ""}:${job.status}` : "";
  useEffect(() => {
    if (!status) return;
    const more = [STATUS_TEXT[status] ?? status];
    if (job?.status === "succeeded") {
      const size = sizeLine(job.measurements);
      if (size) more.push(size);
      for (const w of job.warnings ?? []) more.push(String(w));
    }
    append(more);
  }, [jobKey, status]); // eslint-disable-line react-hooks/exhaustive-deps

  useEffect(() => {
    if (error) append([error]);
  }, [error]);

  const shown = useRef(configuration);
  useEffect(() => {
    const timer = setTimeout(() => {
      append(changedLines(shown.current, configuration, labels, values));
      shown.current = configuration;
    }, CONFIG_PAUSE_MS);
    return () => clearTimeout(timer);
  }, [configuration]); // eslint-disable-line react-hooks/exhaustive-deps

  // The log follows its newest line by scrolling itself only: scrolling it into view would move
  // the whole page and take the header and the title out of sight.
  const box = useRef(null);
  useEffect(() => {
    if (box.current) box.current.scrollTop = box.current.scrollHeight;
  }, [lines]);

  return (
    <section className="build-console" aria-label="Nhật ký dựng" data-revision={revision} ref={box}>
      <ol>
        {lines.map((line, i) => (
          <li key={i}>{line}</li>
        ))}
      </ol>
    </section>
  );
}
