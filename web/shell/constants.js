// Build settings and names the shell, the settings page and the service client share. The service
// address and the publisher's site come from the one settings file the native half reads too, so
// the two halves can never disagree on the address a remembered connection must carry.
import service from "../../data/service.json" with { type: "json" };

export const PRODUCT_NAME = "Varnok";
export const PUBLISHER_NAME = "brenvik";
export const PUBLISHER_WEBSITE = service.publisherWebsite;

// Inside the desktop shell the service address is the shell's: the address its build names, or,
// where the application serves itself, the loopback port its local service listens on this run.
const SHELL_SERVICE_URL = /^(https:\/\/[a-z0-9.-]+(:\d{1,5})?|http:\/\/127\.0\.0\.1:\d{1,5})$/;
const shellService = globalThis.__VARNOK_DESKTOP__ === true ? globalThis.__VARNOK_SERVICE__ : undefined;
export const SERVICE_BASE_URL =
  typeof shellService?.url === "string" && SHELL_SERVICE_URL.test(shellService.url) ? shellService.url : service.serviceBaseUrl;

// The printer maker's public help site that the help dialog's footer links to.
export const PRINTER_HELP_SITE = "https://support.korvane.vn";
