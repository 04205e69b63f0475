// The builds, exports and batches of the Maker studio. Every new action raises the generation; an
// answer is applied only while the generation stands still, the studio is mounted and the design
// (id, revision, mode) is still the one the answer was made for. At most one native job is out.
import { useCallback, useEffect, useRef } from "react";
import { strToU8 } from "fflate";
import { exporter as defaultExporter } from "../export/pipeline.js";
import { exportStl } from "../export/previewStl.js";
import { zipLevel6 } from "../export/zip-util.js";
import { isDesktop } from "../shell/native.js";
import { jobFailure, waitForJob } from "../shell/serviceJobs.js";
import { checkpointDesign } from "../storage/designStore.js";
import { buildLocalMaker, cancelLocalMaker, exportLocalMaker, isNativeMakerRequest, releaseLocalMaker } from "./makerBridge.js";
import { previewDataUrl } from "./previewImage.js";
import { batchEntryName, buildRequest, errorText } from "./studioState.js";
import { reportMakerRefusal } from "./makerErrors.js";

const FORMATS = ["stl", "3mf", "svg"];
const MAX_BATCH_BYTES = 83_886_080;
const BATCH_STOPPED = "Đã dừng bộ ảnh";

const isNative = (request) => isDesktop() && isNativeMakerRequest(request);

export function useMakerJobs({ live, set, service, exporter = defaultExporter }) {
  const generation = useRef(0);
  const mounted = useRef(true);
  const busyNow = useRef(false);
  const nativeJob = useRef(null); // the job id of the native call still out
  const exportToken = useRef(null); // {cancelled}
  const batchJob = useRef(null); // {cancelled}

  const setBusy = useCallback(
    (busy) => {
      busyNow.current = busy;
      set.busy(busy);
    },
    [set],
  );
  const bump = useCallback(() => ++generation.current, []);

  // One native build: the job id is in flight until the call settles.
  const nativeBuild = useCallback(async (client, request, doc, onRecord) => {
    const jobId = crypto.randomUUID();
    const record = { source: "native", jobId, projectId: doc.id, revision: doc.revision, status: "running", formats: FORMATS };
    nativeJob.current = jobId;
    onRecord?.(record);
    const answer = await buildLocalMaker(client.connection, request, doc.id, jobId);
    return { job: { ...record, status: "succeeded", warnings: answer.warnings, measurements: answer.measurements }, result: answer, jobId };
  }, []);

  // `cancelled` is the sentence of a job that ended without its own error text.
  const serviceBuild = useCallback(async (client, request, doc, stale, onRecord, cancelled = "Job đã hủy") => {
    const submitted = await client.submit(doc.id, doc.revision, request, crypto.randomUUID(), "maker", true);
    if (stale()) {
      client.cancel(submitted.jobId).catch(() => {});
      throw new Error("Đã hủy");
    }
    onRecord?.({ ...submitted, source: "service" });
    const done = await waitForJob(client, submitted, { isStale: stale });
    if (!done) throw new Error("Đã hủy");
    const failure = jobFailure(done, { cancelled, failed: cancelled });
    if (failure) throw new Error(failure);
    const result = await client.mesh(done.jobId);
    const job = { ...done, source: "service", projectId: done.projectId ?? doc.id, revision: done.revision ?? doc.revision };
    return { job, result: { ...result, parts: result?.parts ?? [] } };
  }, []);

  const buildNow = useCallback(async () => {
    const { doc } = live.current;
    const client = live.current.service;
    if (!client || !doc.source) return null;
    setBusy(true);
    set.error("");
    const snapshot = { id: doc.id, revision: doc.revision, mode: doc.mode };
    const mine = bump();
    const sameGeneration = () => mounted.current && generation.current === mine;
    const current = () => {
      const now = live.current.doc;
      return sameGeneration() && now.id === snapshot.id && now.revision === snapshot.revision && now.mode === snapshot.mode;
    };
    const request = buildRequest(doc);
    let ownJob = null;
    try {
      let outcome;
      if (isNative(request)) {
        outcome = await nativeBuild(client, request, doc, (record) => {
          ownJob = record.jobId;
          set.job(record);
        });
      } else {
        outcome = await serviceBuild(client, request, doc, () => !sameGeneration(), (record) => set.job(record));
      }
      const { job, result } = outcome;
      if (sameGeneration()) set.job(job);
      const previewUrl = result.preview ? await previewDataUrl(result.preview) : null;
      if (!current()) return null;
      set.built({ job, parts: result.parts, assembly: result.assembly ?? null, palette: result.palette ?? [], revision: doc.revision, previewUrl });
      return { job, parts: result.parts };
    } catch (e) {
      const message = errorText(e);
      const sentence = reportMakerRefusal(message);
      if (current()) set.error(message);
      if (generation.current === mine) {
        const job = live.current.job;
        if (job) set.job({ ...job, status: message.includes("Đã hủy") ? "cancelled" : "failed", error: sentence });
      }
      return null;
    } finally {
      if (ownJob !== null && nativeJob.current === ownJob) {
        nativeJob.current = null;
        if (mounted.current) setBusy(false);
      } else if (generation.current === mine && mounted.current) {
        setBusy(false);
      }
    }
  }, [live, set, setBusy, bump, nativeBuild, serviceBuild]);
  // Busy (a build, an export or a resize out) answers false at once, so that the automatic build
  // tries that revision again.
  const build = useCallback(
    () => (busyNow.current || live.current.resizing || nativeJob.current ? false : buildNow()),
    [live, buildNow],
  );

  const cancelCurrent = useCallback(() => {
    if (exportToken.current) exportToken.current.cancelled = true;
    const client = live.current.service;
    if (nativeJob.current) {
      cancelLocalMaker(nativeJob.current).catch(() => {});
    } else if (live.current.job && live.current.job.source !== "native" && client) {
      client.cancel(live.current.job.jobId).catch(() => {});
    }
  }, [live]);

  const exportAs = useCallback(
    async (format) => {
      if (busyNow.current) return;
      if (live.current.stale && !(await build())) return;
      const { doc, job, parts, printLayout } = live.current;
      const client = live.current.service;
      if (!client || job?.status !== "succeeded" || job.revision !== doc.revision) return;
      const mine = generation.current;
      const token = { cancelled: false };
      exportToken.current = token;
      setBusy(true);
      let ownJob = null;
      try {
        let bytes;
        if (job.source === "native" && format !== "stl") {
          ownJob = crypto.randomUUID();
          nativeJob.current = ownJob;
          bytes = await exportLocalMaker(client.connection, doc.id, job.jobId, ownJob, format);
        } else {
          bytes = await exportStl(client, job, format, parts, job.source === "native");
        }
        const now = live.current.doc;
        if (token.cancelled || !mounted.current || generation.current !== mine || now.id !== doc.id || now.revision !== doc.revision) return;
        await exporter.saveWithLayout(bytes, `maker-${doc.mode}-r${job.revision}.${format}`, printLayout);
      } catch (e) {
        if (mounted.current && generation.current === mine) set.error(errorText(e));
      } finally {
        if (exportToken.current === token) exportToken.current = null;
        if (ownJob !== null && nativeJob.current === ownJob) nativeJob.current = null;
        if (mounted.current) setBusy(false);
      }
    },
    [live, set, setBusy, build, exporter],
  );

  const batch = useCallback(
    async (pictures) => {
      const client = live.current.service;
      if (!client || !pictures.length || busyNow.current) return;
      const mine = bump();
      const run = { cancelled: false };
      batchJob.current = run;
      const moved = () => !mounted.current || generation.current !== mine || run.cancelled;
      const check = () => {
        if (moved()) throw new Error(BATCH_STOPPED);
      };
      setBusy(true);
      set.error("");
      const desktop = isDesktop();
      try {
        const base = live.current.doc;
        const files = {};
        const items = [];
        let total = 0;
        for (const [i, picture] of pictures.entries()) {
          check();
          const doc = {
            schemaVersion: 1,
            id: crypto.randomUUID(),
            revision: 1,
            mode: base.mode,
            machine: base.machine,
            values: structuredClone(base.values),
            source: picture.picture,
            fileName: picture.name,
            edits: [],
            text: structuredClone(base.text),
            layers: { flip: base.layers.flip === true },
            mesh: null,
          };
          await checkpointDesign("maker", doc);
          check();
          const request = buildRequest({ ...doc, assembly: null });
          set.batchStatus(`Đang dựng ${i + 1} / ${pictures.length} · ${picture.name}`);
          let outcome;
          if (desktop) {
            try {
              outcome = await nativeBuild(client, request, doc);
            } finally {
              nativeJob.current = null;
            }
          } else {
            try {
              outcome = await serviceBuild(client, request, doc, moved, undefined, "Đã hủy");
            } catch (e) {
              throw new Error(`${picture.name}: ${reportMakerRefusal(errorText(e))}`);
            }
          }
          check();
          const { job, result } = outcome;
          const stem = batchEntryName(i + 1, picture.name);
          for (const format of FORMATS) {
            check();
            let bytes;
            if (!desktop) bytes = await client.artifact(job, format);
            else if (format === "stl") bytes = await exportStl(client, job, format, result.parts, true);
            else {
              const exportId = crypto.randomUUID();
              nativeJob.current = exportId;
              try {
                bytes = await exportLocalMaker(client.connection, doc.id, job.jobId, exportId, format);
              } finally {
                if (nativeJob.current === exportId) nativeJob.current = null;
              }
            }
            total += bytes.length;
            if (total > MAX_BATCH_BYTES) throw new Error("Bộ xuất vượt 80 MB; hãy chia bộ ảnh nhỏ hơn");
            files[`${stem}.${format}`] = bytes;
          }
          items.push({
            fileName: picture.name,
            projectId: doc.id,
            revision: doc.revision,
            operation: "maker",
            mode: doc.mode,
            machine: doc.machine,
            parameters: doc.values,
            artifact: job.artifact ?? null,
          });
          if (desktop) releaseLocalMaker(client.connection, doc.id).catch(() => {});
        }
        check();
        files["manifest.json"] = strToU8(JSON.stringify({ schemaVersion: 1, items }, null, 2));
        await exporter.save(zipLevel6(files), `maker-${base.mode}-bo-anh.zip`, "application/zip");
        if (!moved()) set.batchStatus(`Đã xuất ${pictures.length} ảnh; thiết kế nằm trong thư viện sản xuất.`);
      } catch (e) {
        if (!moved()) set.error(errorText(e));
      } finally {
        if (batchJob.current === run) {
          batchJob.current = null;
          if (mounted.current && generation.current === mine) setBusy(false);
        }
      }
    },
    [live, set, setBusy, bump, nativeBuild, serviceBuild, exporter],
  );

  const cancelBatch = useCallback(() => {
    bump();
    if (batchJob.current) batchJob.current.cancelled = true;
    if (nativeJob.current) cancelLocalMaker(nativeJob.current).catch(() => {});
    batchJob.current = null;
    setBusy(false);
  }, [bump, setBusy]);

  // A whole new design or a restored step: what runs is cancelled and its answers dropped.
  const drop = useCallback(() => {
    cancelCurrent();
    bump();
    setBusy(nativeJob.current !== null);
  }, [cancelCurrent, bump, setBusy]);

  // Another revision, design or mode while a native build runs: that build is worth nothing now.
  const { id, revision, mode } = live.current.doc;
  useEffect(() => {
    if (nativeJob.current) cancelLocalMaker(nativeJob.current).catch(() => {});
  }, [id, revision, mode]);

  // Leaving a design, another service or leaving the studio drop what the native builder keeps.
  useEffect(() => {
    if (!service || !isDesktop()) return undefined;
    const connection = service.connection;
    return () => {
      releaseLocalMaker(connection, id).catch(() => {});
    };
  }, [service, id]);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      bump();
      cancelCurrent();
    };
  }, [bump, cancelCurrent]);

  // Another service: the old one's job is stopped and forgotten.
  const firstService = useRef(true);
  const lastService = useRef(service);
  useEffect(() => {
    if (firstService.current) {
      firstService.current = false;
      lastService.current = service;
      return;
    }
    const old = lastService.current;
    lastService.current = service;
    if (nativeJob.current) cancelLocalMaker(nativeJob.current).catch(() => {});
    else if (old && live.current.job && live.current.job.source !== "native") old.cancel(live.current.job.jobId).catch(() => {});
    bump();
    if (batchJob.current) batchJob.current.cancelled = true;
    batchJob.current = null;
    setBusy(nativeJob.current !== null);
    set.cleared();
  }, [service]); // eslint-disable-line react-hooks/exhaustive-deps

  return { build, cancelCurrent, exportAs, batch, cancelBatch, drop, busyNow, nativeJob, batchJob };
}
