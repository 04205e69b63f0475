// What every workspace does with a service job: poll it every 300 ms until its status is final,
// drop it (and cancel it on the service) once the caller has moved on, and turn a final status
// other than success into the sentence the user sees.

export const POLL_INTERVAL_MS = 300;
const FINAL_STATUSES = new Set(["succeeded", "failed", "cancelled"]);

export function isFinalStatus(status) {
  return FINAL_STATUSES.has(status);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Resolves with the final job record, or with null when `isStale()` turned true on the way (the
// job is then cancelled and the outcome of that ignored). Poll failures reject unchanged.
export async function waitForJob(client, job, { isStale = () => false, wait = sleep } = {}) {
  let current = job;
  while (!isFinalStatus(current.status)) {
    await wait(POLL_INTERVAL_MS);
    if (isStale()) {
      client.cancel(current.jobId).catch(() => {});
      return null;
    }
    current = await client.poll(current.jobId);
  }
  if (isStale()) return null;
  return current;
}

// The message for a job that ended without success: the service's own text when it gave one,
// else the caller's words for a cancelled or a failed job. Null for a successful job.
export function jobFailure(job, { cancelled, failed }) {
  if (job.status === "succeeded") return null;
  if (typeof job.error === "string" && job.error !== "") return job.error;
  return job.status === "cancelled" ? cancelled : failed;
}
