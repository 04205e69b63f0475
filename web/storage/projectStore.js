// The project-file store: open, accept, save, recover and checkpoint text-keychain projects.
// In the desktop application the native project commands do the work; in a browser the file
// pickers do (or, without them, a file input and a download). Both check every project with the
// page's own validation before it crosses over and after it comes back.
import { invoke, isDesktop } from "../shell/native.js";
import { normaliseProject, parseProjectFile, serialiseProject } from "./projectFile.js";

const FILE_TYPES = [{ description: "Dự án Varnok", accept: { "application/json": [".kvrproj"] } }];
const DOWNLOAD_REVOKE_MS = 1000;

export function createNativeProjectStore(call = invoke) {
  return {
    kind: "native",
    async open() {
      const project = await call("open_project");
      return project === null ? null : normaliseProject(project);
    },
    async acceptOpened(project) {
      const normalised = normaliseProject(project);
      await call("accept_open_project", { project: normalised });
    },
    async save(project, saveAs) {
      const normalised = normaliseProject(project);
      return call("save_project", { project: normalised, saveAs: saveAs === true });
    },
    async recover() {
      const projects = await call("recover_projects");
      return projects.map(normaliseProject);
    },
    async checkpoint(project) {
      const normalised = normaliseProject(project);
      await call("checkpoint_project", { project: normalised });
    },
  };
}

const isAbort = (error) => error?.name === "AbortError";

// Without an open-file picker: a hidden file input, removed again however the choice ends.
function pickWithInput(doc) {
  return new Promise((resolve, reject) => {
    const input = doc.createElement("input");
    input.type = "file";
    input.accept = ".kvrproj,application/json";
    input.hidden = true;
    const finish = (settle) => {
      input.remove();
      settle();
    };
    input.addEventListener("cancel", () => finish(() => resolve(null)));
    input.addEventListener("change", () => {
      const file = input.files?.[0];
      if (!file) return finish(() => resolve(null));
      file.text().then(
        (text) => {
          try {
            const project = parseProjectFile(text);
            finish(() => resolve(project));
          } catch (e) {
            finish(() => reject(e));
          }
        },
        (e) => finish(() => reject(e)),
      );
    });
    doc.body.append(input);
    input.click();
  });
}

function download(doc, text, fileName) {
  const url = URL.createObjectURL(new Blob([text], { type: "application/json;charset=utf-8" }));
  const link = doc.createElement("a");
  link.href = url;
  link.download = fileName;
  link.hidden = true;
  doc.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), DOWNLOAD_REVOKE_MS);
}

export function createBrowserProjectStore(win = globalThis.window) {
  // Project id -> the file handle it is saved to; and the handle of a file opened but not yet
  // accepted, which a save must not use until the workspace has taken the project.
  const handles = new Map();
  const pending = new Map();
  return {
    kind: "browser",
    handles,
    pending,
    async open() {
      if (typeof win.showOpenFilePicker !== "function") return pickWithInput(win.document);
      let handle;
      try {
        [handle] = await win.showOpenFilePicker({ types: FILE_TYPES, multiple: false });
      } catch (e) {
        if (isAbort(e)) return null;
        throw e;
      }
      const file = await handle.getFile();
      const project = parseProjectFile(await file.text());
      pending.set(project.id, handle);
      return project;
    },
    async acceptOpened(project) {
      const id = project?.id;
      if (!pending.has(id)) return;
      handles.set(id, pending.get(id));
      pending.delete(id);
    },
    async save(project, saveAs) {
      const text = serialiseProject(project);
      const { id: projectId, revision, name } = project;
      const fileName = name.normalize("NFC").trim() + ".kvrproj";
      if (typeof win.showSaveFilePicker !== "function") {
        download(win.document, text, fileName);
        return { projectId, revision, path: "Tải xuống: " + fileName };
      }
      let handle = saveAs === true ? undefined : handles.get(projectId);
      if (!handle) {
        try {
          handle = await win.showSaveFilePicker({ types: FILE_TYPES, suggestedName: fileName });
        } catch (e) {
          if (isAbort(e)) return null;
          throw e;
        }
      }
      const stream = await handle.createWritable();
      try {
        await stream.write(text);
        await stream.close();
      } catch (e) {
        await stream.abort().catch(() => {});
        throw e;
      }
      handles.set(projectId, handle);
      return { projectId, revision, path: handle.name };
    },
    async recover() {
      return [];
    },
  };
}

export const projectStore = isDesktop() ? createNativeProjectStore() : createBrowserProjectStore();
