// The native build and export of the keycap and charm workspace. Results are applied only while
// the build stamp stands still and the design, revision and product are the ones asked for; the
// running native job is the one cancel and unmount reach.
import { useCallback, useEffect, useRef } from "react";
import { exportPreviewStl } from "../export/previewStl.js";
import { exporter as defaultExporter } from "../export/pipeline.js";
import { multiPlate3mf } from "../export/threemf-multi.js";
import { invoke, isDesktop } from "../shell/native.js";
import { jobFailure, waitForJob } from "../shell/serviceJobs.js";
import { characterProblems } from "./characterChecks.js";
import { characterRequest, errorText, exportName, pieceMeasurements } from "./characterParams.js";
import { buildTimetable, cancelTimetable, exportTimetable } from "../timetable/timetableClient.js";
import { boardTemplateJob, boardTemplateParts } from "../timetable/boardTemplate.js";
import { printersFor } from "../timetable/timetableView.js";
import { exportBoardTemplate } from "../timetable/boardTemplateExport.js";

const SYSTEM_FONT_ONLY_HERE = "Font trên máy cần bộ dựng trực tiếp trong ứng dụng desktop.";

export function useCharacterJobs({ live, set, service, exporter = defaultExporter }) {
  const stamp = useRef(0);
  const running = useRef(null); // {jobId, kind}
  const mounted = useRef(true);
  const busyNow = useRef(false);
  // Raised by every build or export that makes the workspace busy: a build left behind (its stamp
  // moved) still frees the workspace when its end comes before anything else claimed it.
  const busyClaims = useRef(0);

  const setBusy = useCallback(
    (busy) => {
      busyNow.current = busy;
      set.busy(busy);
    },
    [set],
  );
  const claimBusy = useCallback(() => {
    setBusy(true);
    return ++busyClaims.current;
  }, [setBusy]);

  const moveStamp = useCallback(() => ++stamp.current, []);

  const cancelRunning = useCallback(() => {
    const job = running.current;
    if (job?.kind === "characters") invoke("cancel_local_keycaps", { jobId: job.jobId }).catch(() => {});
    else if (job?.kind === "timetable") cancelTimetable(job.jobId).catch(() => {});
  }, []);

  // A build of another design, revision or product than `doc` is stopped; one of `doc` itself
  // (started from the document already taken, before the page had drawn it) goes on.
  const cancelLeftBehind = useCallback(
    (doc) => {
      const noted = running.current?.doc;
      if (noted && noted.id === doc.id && noted.revision === doc.revision && noted.product === doc.product) return;
      cancelRunning();
    },
    [cancelRunning],
  );

  // After an opened design or a product switch: busy only while a native job is still out.
  const settleBusy = useCallback(() => setBusy(running.current !== null), [setBusy]);

  // Parameters the machine would refuse are not sent: the failure names every field at fault, its
  // range and the product, where the machine's own check would say only that something is wrong.
  const refuseOutOfRange = useCallback(
    (doc, source) => {
      if (doc.product === "timetable") return false;
      const problems = characterProblems(doc.characters, doc.product);
      if (!problems.length) return false;
      const error = problems.map((p) => p.message).join("\n");
      moveStamp();
      set.error(error);
      set.parts([], -1);
      set.objects(null);
      set.job({ source, jobId: crypto.randomUUID(), projectId: doc.id, revision: doc.revision, status: "failed", error, formats: [] });
      return true;
    },
    [set, moveStamp],
  );

  const buildNative = useCallback(async () => {
    const { doc, service: client } = live.current;
    if (!client || busyNow.current) return null;
    if (refuseOutOfRange(doc, "native")) return null;
    claimBusy();
    set.error("");
    const noted = { id: doc.id, revision: doc.revision, product: doc.product };
    const mine = moveStamp();
    const jobId = crypto.randomUUID();
    const timetable = doc.product === "timetable";
    running.current = { jobId, kind: timetable ? "timetable" : "characters", doc: noted };
    const record = { source: "native", jobId, projectId: doc.id, revision: doc.revision, status: "running", formats: [] };
    set.job(record);
    const current = () => {
      const now = live.current.doc;
      return mounted.current && stamp.current === mine && now.id === noted.id && now.revision === noted.revision && now.product === noted.product;
    };
    try {
      const connection = { url: client.connection.url, token: client.connection.token };
      const result = timetable
        ? await buildTimetable({ connection, request: timetableRequest(doc), projectId: doc.id, jobId })
        : await invoke("build_local_character_product", { jobId, connection, product: doc.product, request: characterRequest(doc.characters) });
      if (!current()) return null;
      const objects = Array.isArray(result.objects) ? { jobId, objects: result.objects } : null;
      set.objects(objects);
      set.parts(result.parts ?? [], noted.revision);
      const measurements = (!timetable && pieceMeasurements(result.objects)) || result.measurements;
      set.job({ ...record, status: "succeeded", formats: ["stl", "3mf"], measurements, warnings: result.warnings ?? [] });
      return { jobId, parts: result.parts ?? [], objects };
    } catch (e) {
      if (mounted.current && stamp.current === mine) {
        const error = errorText(e);
        set.error(error);
        set.parts([], -1);
        set.objects(null);
        set.job({ ...record, status: "failed", error, formats: [] });
      }
      return null;
    } finally {
      if (running.current?.jobId === jobId) {
        running.current = null;
        setBusy(false);
      } else if (stamp.current === mine) {
        setBusy(false);
      }
    }
  }, [live, set, setBusy, claimBusy, moveStamp, refuseOutOfRange]);

  // Without the desktop shell the service builds; a failure leaves what is shown as it was.
  const buildThroughService = useCallback(async () => {
    const { doc, service: client } = live.current;
    if (!client || busyNow.current) return null;
    if (refuseOutOfRange(doc, "service")) return null;
    const claim = claimBusy();
    set.error("");
    const noted = { id: doc.id, revision: doc.revision, product: doc.product };
    const mine = moveStamp();
    const stale = () => !mounted.current || stamp.current !== mine;
    const current = () => {
      const now = live.current.doc;
      return !stale() && now.id === noted.id && now.revision === noted.revision && now.product === noted.product;
    };
    try {
      const timetable = doc.product === "timetable";
      const systemFont = timetable ? JSON.stringify(doc.settings ?? null).includes("system:") : String(doc.characters.font ?? "").startsWith("system:");
      if (systemFont) throw new Error(SYSTEM_FONT_ONLY_HERE);
      const request = timetable ? timetableRequest(doc) : doc.characters;
      const submitted = await client.submit(doc.id, doc.revision, request, crypto.randomUUID(), doc.product, true);
      if (stale()) {
        client.cancel(submitted.jobId).catch(() => {});
        return null;
      }
      set.job(submitted);
      const done = await waitForJob(client, submitted, { isStale: stale });
      if (!done) return null;
      set.job(done);
      const failure = jobFailure(done, { cancelled: "Đã hủy", failed: "Đã hủy" });
      if (failure) throw new Error(failure);
      const { parts } = await client.mesh(done.jobId);
      if (!current()) return null;
      set.objects(null);
      set.parts(parts ?? [], noted.revision);
      return { jobId: done.jobId, parts: parts ?? [], objects: null };
    } catch (e) {
      if (!stale()) set.error(errorText(e));
      return null;
    } finally {
      // Waiting for the stamp alone would leave the workspace busy for good after "Hủy" or a new
      // connection, since nothing else ends a service build.
      if (stamp.current === mine || busyClaims.current === claim) setBusy(false);
    }
  }, [live, set, setBusy, claimBusy, moveStamp, refuseOutOfRange]);

  // A loaded board template is shown from its own parts; no machine is asked.
  const buildTemplate = useCallback(async () => {
    const { doc } = live.current;
    if (busyNow.current) return null;
    moveStamp();
    try {
      const parts = await boardTemplateParts(doc.importedTimetable);
      if (live.current.doc !== doc) return null;
      set.parts(parts, doc.revision);
      set.objects(null);
      set.job(boardTemplateJob(doc));
      set.error("");
      return { jobId: live.current.job.jobId, parts, objects: null };
    } catch (e) {
      if (mounted.current) set.error(errorText(e));
      return null;
    }
  }, [live, set, moveStamp]);

  // Busy answers false at once, so that the automatic build tries that revision again.
  const build = useCallback(() => {
    const { doc } = live.current;
    if (busyNow.current) return false;
    if (doc.product === "timetable" && doc.importedTimetable) return buildTemplate();
    return isDesktop() ? buildNative() : buildThroughService();
  }, [buildTemplate, buildNative, buildThroughService]);

  // A job the service runs is stopped there; a failure to stop it is worth telling.
  const cancelServiceJob = useCallback(() => {
    const { job, service: client } = live.current;
    if (!job || job.source === "native" || !client) return;
    client.cancel(job.jobId).catch((e) => mounted.current && set.error(errorText(e)));
  }, [live, set]);

  const cancel = useCallback(() => {
    moveStamp();
    const { job } = live.current;
    if (running.current) cancelRunning();
    else cancelServiceJob();
    if (job) set.job({ ...job, status: "cancelled" });
  }, [live, set, moveStamp, cancelRunning, cancelServiceJob]);

  const exportAs = useCallback(
    async (format) => {
      let { doc, job, parts, objects, stale, printLayout } = live.current;
      if (busyNow.current || job?.status !== "succeeded" || job.revision !== doc.revision) return;
      if (doc.product === "timetable" && doc.importedTimetable) {
        if (format !== "3mf") return;
        try {
          const bytes = exportBoardTemplate(doc.importedTimetable, await namePartOf(doc.importedTimetable));
          await exporter.save(bytes, `robot-r${doc.revision}.3mf`, "model/3mf");
          if (mounted.current) set.error("");
        } catch (e) {
          if (mounted.current) set.error(errorText(e));
        }
        return;
      }
      if (stale) {
        const rebuilt = await build();
        if (!rebuilt) return;
        ({ doc, job, printLayout } = live.current);
        job = { ...job, jobId: rebuilt.jobId };
        parts = rebuilt.parts;
        objects = rebuilt.objects;
      }
      const mine = stamp.current;
      const client = live.current.service;
      try {
        let bytes;
        if (job.source !== "native") {
          bytes = await client.artifact(job, format);
        } else if (format === "3mf" && doc.product === "timetable") {
          bytes = await exportNativeTimetable(client, job);
        } else if (format === "3mf") {
          if (!objects || objects.jobId !== job.jobId) throw new Error("Chưa có dữ liệu ký tự để xuất.");
          bytes = multiPlate3mf(objects.objects, `korvane-${doc.product}`);
        } else {
          // The native writer is a job of its own: no build starts while it runs.
          claimBusy();
          try {
            bytes = await exportPreviewStl(client, job, format, parts);
          } finally {
            setBusy(false);
          }
        }
        const now = live.current;
        const dropped =
          !mounted.current ||
          stamp.current !== mine ||
          now.service !== client ||
          now.doc.id !== doc.id ||
          now.doc.revision !== doc.revision ||
          now.doc.product !== doc.product ||
          now.job?.jobId !== job.jobId ||
          now.job?.status !== "succeeded";
        if (dropped) return;
        // The board's own 3MF is one finished board placed by its builder: the preview's layout
        // would replace it by the page's rewrite of the previewed parts.
        const layout = doc.product === "timetable" && format === "3mf" ? null : printLayout;
        // A board is laid out for its machine's bed: the print-device dialog starts on that printer.
        const options = doc.product === "timetable" ? { printer: printersFor(doc.machine) } : {};
        await exporter.saveWithLayout(bytes, exportName(doc.product, job.revision, format), layout, options);
        if (mounted.current) set.error("");
      } catch (e) {
        if (mounted.current) set.error(errorText(e));
      }
    },
    [live, set, build, exporter, setBusy, claimBusy],
  );

  // The board's 3MF is a native job of its own, cancelled by "Hủy" like a build; once cancelled,
  // the job record asks for a new build before the next export.
  const exportNativeTimetable = useCallback(
    async (client, job) => {
      running.current = { jobId: job.jobId, kind: "timetable" };
      claimBusy();
      try {
        const connection = { url: client.connection.url, token: client.connection.token };
        return await exportTimetable({ connection, projectId: job.projectId, jobId: job.jobId });
      } finally {
        if (running.current?.jobId === job.jobId) {
          running.current = null;
          setBusy(false);
        }
      }
    },
    [claimBusy, setBusy],
  );

  // A change of service connection, and leaving the page, stop whatever build is out; a new
  // connection also forgets the job record, whose build the old one answered.
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      moveStamp();
      cancelRunning();
      if (busyNow.current) cancelServiceJob();
    };
  }, [moveStamp, cancelRunning, cancelServiceJob]);
  const firstService = useRef(true);
  useEffect(() => {
    if (firstService.current) {
      firstService.current = false;
      return;
    }
    moveStamp();
    cancelRunning();
    set.job(null);
  }, [service, set, moveStamp, cancelRunning]);

  return { build, cancel, exportAs, cancelRunning, cancelLeftBehind, cancelServiceJob, moveStamp, settleBusy, running };
}

// The timetable request exactly as the design holds it.
export const timetableRequest = (doc) => ({ settings: doc.settings, machine: doc.machine, stickers: doc.stickers });

async function namePartOf(board) {
  const { nameMesh } = await import("../timetable/nameMesh.js");
  return nameMesh(board.text, board.textSize);
}
