// "Làm nét và tách nền AI": enlarges the studio's picture twice (with optional noise reduction)
// or cuts the object out by keep and remove points, through the local image commands on the
// desktop and an "image-assist" job on the service elsewhere. Every run, cancel, new picture or
// new service raises the generation; an answer for an older generation is dropped unseen.
import { useEffect, useRef, useState } from "react";
import { invoke, isDesktop } from "../shell/native.js";
import { jobFailure, waitForJob } from "../shell/serviceJobs.js";
import {
  ASSIST_ACTIONS,
  KEEP,
  MAX_POINTS,
  POINT_COLORS,
  PROGRESS_POLL_MS,
  REMOVE,
  addPoint,
  assistError,
  assistParameters,
  assistBlocker,
  checkAssistResult,
  followTiles,
  pointAt,
  tilesText,
} from "./imageAssist.js";

export default function ImageAssist({ image, previewUrl, service, disabled, onApply }) {
  const [action, setAction] = useState("scale2x");
  const [points, setPoints] = useState([]);
  const [label, setLabel] = useState(KEEP);
  const [busy, setBusy] = useState(false);
  const [cancelling, setCancelling] = useState(false);
  const [job, setJob] = useState(null);
  const [error, setError] = useState("");
  const [tiles, setTiles] = useState(null);
  const nativeJob = useRef(null);
  const serviceJob = useRef(null); // {client, jobId}
  const generation = useRef(0);
  const mounted = useRef(true);
  const busyNow = useRef(false);
  const onApplyRef = useRef(onApply);
  onApplyRef.current = onApply;

  const setRunning = (value) => {
    busyNow.current = value;
    setBusy(value);
  };

  // Stops whatever runs. A native job ends on its own once it has seen the cancel flag, and the
  // panel stays busy until then; a service job is simply let go.
  const stopJobs = () => {
    generation.current += 1;
    const native = nativeJob.current;
    if (native) {
      if (mounted.current) setCancelling(true);
      invoke("cancel_local_image", { jobId: native }).catch(() => {});
      return true;
    }
    const remote = serviceJob.current;
    serviceJob.current = null;
    if (remote) remote.client.cancel(remote.jobId).catch(() => {});
    return false;
  };

  const cancel = () => {
    if (!stopJobs()) {
      setRunning(false);
      setJob(null);
    }
  };

  const shown = useRef({ image, service });
  useEffect(() => {
    if (shown.current.image === image && shown.current.service === service) return;
    shown.current = { image, service };
    if (!stopJobs()) {
      setRunning(false);
      setCancelling(false);
    }
    setPoints([]);
    setJob(null);
  }, [image, service]); // eslint-disable-line react-hooks/exhaustive-deps

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      const native = nativeJob.current;
      if (native) invoke("cancel_local_image", { jobId: native }).catch(() => {});
      const remote = serviceJob.current;
      if (remote) remote.client.cancel(remote.jobId).catch(() => {});
      generation.current += 1;
    };
  }, []);

  // While a native job runs, its progress is read every half second, one read at a time; the
  // reads stop when the job ends or the panel goes.
  useEffect(() => {
    const jobId = nativeJob.current;
    if (!busy || !jobId) return undefined;
    let stopped = false;
    let timer;
    let followed = null;
    const poll = async () => {
      let count = null;
      try {
        count = await invoke("local_image_progress", { jobId });
      } catch {
        // the next read asks again
      }
      if (stopped) return;
      followed = followTiles(followed, count, Date.now());
      setTiles(followed);
      timer = setTimeout(poll, PROGRESS_POLL_MS);
    };
    timer = setTimeout(poll, PROGRESS_POLL_MS);
    return () => {
      stopped = true;
      clearTimeout(timer);
      setTiles(null);
    };
  }, [busy]);

  const runService = async (client, parameters, current) => {
    const submitted = await client.submit(crypto.randomUUID(), 0, parameters, crypto.randomUUID(), "image-assist");
    if (!current()) {
      client.cancel(submitted.jobId).catch(() => {});
      return null;
    }
    serviceJob.current = { client, jobId: submitted.jobId };
    setJob(submitted);
    const done = await waitForJob(client, submitted, { isStale: () => !current() });
    if (!done) return null;
    setJob(done);
    const failure = jobFailure(done, { cancelled: "Đã hủy", failed: "Đã hủy" });
    if (failure) throw new Error(failure);
    const mesh = await client.mesh(done.jobId);
    return { picture: mesh?.preview };
  };

  const run = async () => {
    if (!image || !service || busyNow.current) return;
    const desktop = isDesktop();
    const jobId = desktop ? crypto.randomUUID() : null;
    nativeJob.current = jobId;
    const mine = ++generation.current;
    const current = () => mounted.current && generation.current === mine;
    setRunning(true);
    setCancelling(false);
    setError("");
    setJob(null);
    const parameters = assistParameters(action, image, points);
    try {
      let answer;
      if (desktop) {
        const { url, token } = service.connection;
        answer = { picture: await invoke("process_local_image", { connection: { url, token }, ...parameters, jobId }) };
      } else {
        answer = await runService(service, parameters, current);
      }
      if (!answer || !current()) return;
      onApplyRef.current?.(checkAssistResult(answer.picture));
    } catch (e) {
      if (current()) setError(assistError(e));
    } finally {
      if (mounted.current && (current() || (jobId !== null && nativeJob.current === jobId))) {
        nativeJob.current = null;
        serviceJob.current = null;
        setRunning(false);
        setCancelling(false);
      }
    }
  };

  const click = (event) => {
    if (action !== "sam" || busyNow.current || !image) return;
    const rect = event.currentTarget.getBoundingClientRect();
    setPoints((list) => addPoint(list, pointAt(event.clientX, event.clientY, rect, image, label)));
  };

  const blocker = assistBlocker({ disabled, busy, service, image, action, points });
  const runnable = blocker === null;
  const buttonText = cancelling ? "Đang huỷ xử lý…" : busy ? "Đang xử lý ảnh…" : "Xử lý ảnh";

  return (
    <section className="image-assist" aria-label="Làm nét và tách nền AI">
      <h3>Làm nét và tách nền AI</h3>
      <label className="text-field">
        <span>Cách xử lý ảnh</span>
        <select aria-label="Cách xử lý ảnh" value={action} disabled={busy} onChange={(e) => setAction(e.target.value)}>
          {ASSIST_ACTIONS.map(([id, text]) => (
            <option key={id} value={id}>
              {text}
            </option>
          ))}
        </select>
      </label>
      {action === "sam" && (
        <div className="image-assist-points">
          <label>
            <input type="radio" name="image-assist-label" checked={label === KEEP} onChange={() => setLabel(KEEP)} />
            Giữ vật thể
          </label>
          <label>
            <input type="radio" name="image-assist-label" checked={label === REMOVE} onChange={() => setLabel(REMOVE)} />
            Loại nền
          </label>
          <span className="image-assist-count">{`${points.length} / ${MAX_POINTS} điểm`}</span>
          <button type="button" className="button" disabled={points.length === 0} onClick={() => setPoints([])}>
            Xóa điểm chọn
          </button>
        </div>
      )}
      {previewUrl && image && (
        <div className="image-assist-picture" style={{ position: "relative", display: "inline-block" }}>
          <img src={previewUrl} alt="Ảnh nguồn" style={{ display: "block", maxWidth: "100%" }} onClick={click} />
          {points.map((p, i) => (
            <span
              key={i}
              className="image-assist-dot"
              data-label={p.label}
              style={{
                position: "absolute",
                left: `${(p.x / image.width) * 100}%`,
                top: `${(p.y / image.height) * 100}%`,
                width: 10,
                height: 10,
                marginLeft: -5,
                marginTop: -5,
                borderRadius: "50%",
                background: POINT_COLORS[p.label],
                pointerEvents: "none",
              }}
            />
          ))}
        </div>
      )}
      <div className="image-assist-actions">
        <button type="button" className="button primary" disabled={!runnable} onClick={() => void run()}>
          {buttonText}
        </button>
        {busy && (
          <button type="button" className="button" disabled={cancelling} onClick={cancel}>
            Hủy xử lý ảnh
          </button>
        )}
        {busy && !cancelling && tiles && (
          <span className="image-assist-progress" aria-live="polite" style={{ display: "inline-block", marginLeft: 8 }}>
            {tilesText(tiles)}
          </span>
        )}
      </div>
      {blocker && <p className="maker-note image-assist-blocker">{blocker}</p>}
      {error !== "" && (
        <p className="text-warning" role="alert">
          {error}
        </p>
      )}
    </section>
  );
}
