import { describe, expect, it, vi } from "vitest";
import { isFinalStatus, jobFailure, waitForJob } from "./serviceJobs.js";

function fakeClient(statuses) {
  const queue = [...statuses];
  return {
    poll: vi.fn(async (jobId) => ({ jobId, status: queue.shift() })),
    cancel: vi.fn(async () => Promise.reject(new Error("ignored"))),
  };
}
const noWait = vi.fn(async () => {});

describe("job statuses", () => {
  it.each([
    ["queued", false],
    ["running", false],
    ["succeeded", true],
    ["failed", true],
    ["cancelled", true],
    ["unknown", false],
  ])("%s is final: %s", (status, final) => expect(isFinalStatus(status)).toBe(final));

  it.each([
    ["succeeded", undefined, null],
    ["failed", "Lỗi dựng", "Lỗi dựng"],
    ["failed", undefined, "thất bại"],
    ["cancelled", "", "đã hủy"],
    ["cancelled", "Máy chủ đã hủy", "Máy chủ đã hủy"],
  ])("a %s job with error %o reads %o", (status, error, message) => {
    expect(jobFailure({ status, error }, { cancelled: "đã hủy", failed: "thất bại" })).toBe(message);
  });
});

describe("waitForJob", () => {
  it("does not poll a job that is already final", async () => {
    const client = fakeClient([]);
    const job = { jobId: "j", status: "failed" };
    await expect(waitForJob(client, job, { wait: noWait })).resolves.toBe(job);
    expect(client.poll).not.toHaveBeenCalled();
  });

  it("waits 300 ms before each poll until the status is final", async () => {
    const client = fakeClient(["running", "running", "succeeded"]);
    const wait = vi.fn(async () => {});
    const final = await waitForJob(client, { jobId: "j", status: "queued" }, { wait });
    expect(final).toEqual({ jobId: "j", status: "succeeded" });
    expect(client.poll).toHaveBeenCalledTimes(3);
    expect(wait.mock.calls).toEqual([[300], [300], [300]]);
  });

  it("cancels a job the caller dropped and ignores how the cancel ends", async () => {
    const client = fakeClient(["running", "running"]);
    let stale = false;
    const wait = vi.fn(async () => {
      if (wait.mock.calls.length === 2) stale = true;
    });
    await expect(waitForJob(client, { jobId: "j", status: "queued" }, { wait, isStale: () => stale })).resolves.toBeNull();
    expect(client.poll).toHaveBeenCalledTimes(1);
    expect(client.cancel).toHaveBeenCalledWith("j");
  });

  it("passes a failed poll on unchanged", async () => {
    const client = { poll: vi.fn(async () => Promise.reject(new Error("Máy chủ trả lỗi 500"))), cancel: vi.fn() };
    await expect(waitForJob(client, { jobId: "j", status: "running" }, { wait: noWait })).rejects.toThrow(
      "Máy chủ trả lỗi 500",
    );
  });
});
