// The generator runtime that this build of the page trusts: each file with its exact size and
// SHA-256, as the maker's service deploys it ({file, bytes, sha256} for worker, dependency, wasm
// and catalog; fonts as {id, name, file, family, style, sha256, bytes}). No generator deployment
// is pinned in this build, so no generator file is ever fetched or run.
export const VEXLOR_MANIFEST = null;
