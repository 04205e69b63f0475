// The builds, exports and batches of the text studio. Every new action bumps the generation; an
// answer is applied only while the generation stands still, the studio is shown and the document
// is still the one (id and revision) the answer was made for.
import { useCallback, useEffect, useRef } from "react";
import { strToU8 } from "fflate";
import { exporter as defaultExporter } from "../export/pipeline.js";
import { zipLevel6 } from "../export/zip-util.js";
import { errorText } from "../keycaps/characterParams.js";
import { isDesktop } from "../shell/native.js";
import { jobFailure, waitForJob } from "../shell/serviceJobs.js";
import { checkTextDocument } from "../storage/textDocument.js";
import { batchEntryName, batchNames } from "./textFields.js";
import { buildLocalText, cancelLocalText, exportLocalText, releaseLocalText } from "./textClient.js";

const FORMATS = ["stl", "3mf", "svg"];
const STOPPED = "Đã ngừng dựng mô hình";

export function useTextJobs({ live, set, service, exporter = defaultExporter }) {
  const generation = useRef(0);
  const mounted = useRef(true);
  const busyNow = useRef(false);
  const running = useRef(null); // {jobId, settled}: the native call still out

  const setBusy = useCallback(
    (busy) => {
      busyNow.current = busy;
      set.busy(busy);
    },
    [set],
  );
  const bump = useCallback(() => ++generation.current, []);

  // One build of `doc` for generation `mine`: the job record and the parts, or a rejection.
  const runBuild = useCallback(
    async (doc, mine) => {
      const client = live.current.service;
      const stale = () => !mounted.current || generation.current !== mine;
      if (isDesktop()) {
        const jobId = crypto.randomUUID();
        const record = { source: "native", jobId, projectId: doc.id, revision: doc.revision, status: "running" };
        set.job(record);
        const call = buildLocalText(client.connection, { parameters: doc.parameters, revision: doc.revision }, doc.id, jobId);
        running.current = { jobId, settled: call.then(() => {}, () => {}) };
        try {
          const answer = await call;
          const job = { ...record, status: "succeeded", formats: FORMATS, warnings: answer.warnings, measurements: answer.measurements };
          return { job, parts: answer.parts, client };
        } finally {
          if (running.current?.jobId === jobId) running.current = null;
        }
      }
      const submitted = await client.submit(doc.id, doc.revision, doc.parameters, crypto.randomUUID(), "text-keychain");
      if (stale()) {
        client.cancel(submitted.jobId).catch(() => {});
        throw new Error(STOPPED);
      }
      set.job(submitted);
      const done = await waitForJob(client, submitted, { isStale: stale });
      if (!done) throw new Error("Đã ngừng theo dõi job");
      const failure = jobFailure(done, { cancelled: "Job đã hủy", failed: "Job đã hủy" });
      if (failure) {
        set.job(done);
        throw new Error(failure);
      }
      const { parts } = await client.mesh(done.jobId);
      return { job: { ...done, source: "service", revision: done.revision ?? doc.revision }, parts: parts ?? [], client };
    },
    [live, set],
  );

  const validated = () => checkTextDocument(live.current.doc);

  const buildNow = useCallback(async () => {
    if (!live.current.service) return null;
    setBusy(true);
    set.error("");
    const mine = bump();
    const current = () => mounted.current && generation.current === mine;
    try {
      const doc = validated();
      const result = await runBuild(doc, mine);
      if (!current()) return null;
      set.job(result.job);
      const now = live.current.doc;
      if (now.id !== doc.id || now.revision !== doc.revision) return null;
      set.parts(result.parts, doc.revision, false);
      return result;
    } catch (e) {
      if (current()) set.error(errorText(e));
      return null;
    } finally {
      if (current()) setBusy(false);
    }
  }, [live, set, setBusy, bump, runBuild]); // eslint-disable-line react-hooks/exhaustive-deps
  // Busy answers false at once, so that the automatic build tries that revision again.
  const build = useCallback(() => (busyNow.current ? false : buildNow()), [buildNow]);

  // Stops what runs: the native call is cancelled and waited for, so that the next build finds
  // the builder free; a service job is cancelled on the service.
  const stop = useCallback(async () => {
    bump();
    const { job, service: client } = live.current;
    const out = running.current;
    if (out) {
      await cancelLocalText(out.jobId).catch(() => {});
      await out.settled;
    } else if (job && job.source !== "native" && busyNow.current && client) {
      await client.cancel(job.jobId).catch(() => {});
    }
    return job;
  }, [live, bump]);

  const cancel = useCallback(async () => {
    try {
      const job = await stop();
      if (!mounted.current) return;
      if (job) set.job({ ...job, status: "cancelled" });
      setBusy(false);
    } catch (e) {
      set.error(errorText(e));
      setBusy(false);
    }
  }, [stop, set, setBusy]);

  // Drops what the studio shows (an opened design, another service): nothing running survives it.
  const reset = useCallback(async () => {
    const wasRunning = running.current !== null || busyNow.current;
    if (wasRunning) await stop();
    else bump();
    if (!mounted.current) return;
    setBusy(false);
    set.job(null);
    set.parts([], -1, false);
  }, [stop, bump, set, setBusy]);

  const exportAs = useCallback(
    async (format) => {
      let { doc, job, restored } = live.current;
      if (busyNow.current || job?.status !== "succeeded" || job.projectId !== doc.id || job.revision !== doc.revision) return;
      if (restored) {
        if (!(await build())) return;
        ({ doc, job } = live.current);
      }
      const client = live.current.service;
      const mine = bump();
      setBusy(true);
      set.exportError(null);
      try {
        const bytes =
          job.source === "native" ? await exportLocalText(client.connection, job.projectId, job.jobId, format) : await client.artifact(job, format);
        const now = live.current;
        const dropped =
          !mounted.current ||
          generation.current !== mine ||
          now.service !== client ||
          now.doc.id !== doc.id ||
          now.doc.revision !== doc.revision ||
          now.job?.jobId !== job.jobId;
        if (dropped) return;
        setBusy(false);
        await exporter.saveWithLayout(bytes, `${doc.name}-r${doc.revision}.${format}`, now.printLayout);
      } catch (e) {
        // Said where the user pressed the button, as well as in the console.
        if (mounted.current && generation.current === mine) {
          set.error(errorText(e));
          set.exportError({ message: errorText(e), revision: doc.revision });
        }
      } finally {
        if (mounted.current && generation.current === mine) setBusy(false);
      }
    },
    [live, set, setBusy, bump, build, exporter],
  );

  const batch = useCallback(
    async (text) => {
      if (!live.current.service || busyNow.current) return;
      const mine = bump();
      const current = () => mounted.current && generation.current === mine;
      setBusy(true);
      set.error("");
      try {
        const names = batchNames(text);
        const doc = validated();
        const files = {};
        const records = [];
        for (const [i, name] of names.entries()) {
          const one = { ...doc, parameters: { ...doc.parameters, chu: name } };
          const { job, client } = await runBuild(one, mine);
          if (!current()) return;
          set.job(job);
          for (const format of ["stl", "3mf"]) {
            const bytes =
              job.source === "native" ? await exportLocalText(client.connection, job.projectId, job.jobId, format) : await client.artifact(job, format);
            if (!current()) return;
            files[batchEntryName(i + 1, name, format)] = bytes;
          }
          records.push({ name, jobId: job.jobId, revision: job.revision });
        }
        files["bang-ke.json"] = strToU8(JSON.stringify(records, null, 2));
        await exporter.save(zipLevel6(files), `${doc.name}-hang-loat.zip`, "application/zip");
      } catch (e) {
        if (current()) set.error(errorText(e));
      } finally {
        if (current()) {
          setBusy(false);
          set.job(null);
          set.parts([], -1, false);
        }
      }
    },
    [live, set, setBusy, bump, runBuild, exporter], // eslint-disable-line react-hooks/exhaustive-deps
  );

  // Leaving a design (another id or service) and leaving the studio cancel the native job and drop
  // what the native builder keeps for the old design.
  const { id: docId } = live.current.doc;
  useEffect(() => {
    if (!service || !isDesktop()) return undefined;
    const connection = service.connection;
    return () => {
      const out = running.current;
      if (out) cancelLocalText(out.jobId).catch(() => {});
      releaseLocalText(connection, docId).catch(() => {});
    };
  }, [service, docId]);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      bump();
    };
  }, [bump]);

  // Another service: the old one's job is stopped and forgotten.
  const firstService = useRef(true);
  useEffect(() => {
    if (firstService.current) {
      firstService.current = false;
      return;
    }
    void reset();
  }, [service]); // eslint-disable-line react-hooks/exhaustive-deps

  return { build, cancel, exportAs, batch, reset, busyNow };
}
