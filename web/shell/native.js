// The page's one import point for the native bridge, so that the rest of the page (and its
// tests) depends on this name rather than on how the bridge is carried.
export { invoke, invokeJson, invokeRaw, isDesktop } from "./invoke.js";
