// What the desktop shell tells the page of its local service, where the application serves
// itself: the token that service accepts this run (so the page connects to it on its own), or
// the reason it could not start, which the window shows.
function shellService() {
  if (globalThis.__VARNOK_DESKTOP__ !== true) return null;
  const info = globalThis.__VARNOK_SERVICE__;
  return info && typeof info === "object" && info.local === true ? info : null;
}

export function localServiceToken() {
  const token = shellService()?.token;
  return typeof token === "string" && token.length >= 24 ? token : null;
}

export function localServiceError() {
  const error = shellService()?.error;
  return typeof error === "string" && error !== "" ? error : null;
}
