// The maker's web service origin for the files every page fetches without credentials (template
// runtimes and packs). Only the end-to-end tests, under the application's test switch, point it at
// a stand-in service on this machine.
import { SERVICE_BASE_URL } from "../shell/constants.js";

const LOOPBACK = /^http:\/\/127\.0\.0\.1:\d{1,5}$/;

export function serviceOrigin() {
  const stand_in = globalThis.__VARNOK_AUTOMATION__ === true ? globalThis.__VARNOK_SERVICE_ORIGIN__ : undefined;
  return typeof stand_in === "string" && LOOPBACK.test(stand_in) ? stand_in : SERVICE_BASE_URL;
}

export const RUNTIME_PATH = "/template-runtime/";
export const GENERATOR_PATH = "/template-runtime/vexlor/";
export const LIBRARY_PATH = "/template-libraries/";
