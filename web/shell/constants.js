// Build settings and names the shell, the settings page and the service client share. The service
// address and the publisher's site come from the one settings file the native half reads too, so
// the two halves can never disagree on the address a remembered connection must carry.
import service from "../../data/service.json";

export const PRODUCT_NAME = "Varnok";
export const PUBLISHER_NAME = "brenvik";
export const PUBLISHER_WEBSITE = service.publisherWebsite;
export const SERVICE_BASE_URL = service.serviceBaseUrl;

// The printer maker's public help site that the help dialog's footer links to.
export const PRINTER_HELP_SITE = "https://support.korvane.vn";
