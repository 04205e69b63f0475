// The page's storage: design documents and records, the design store and library, the
// project-file store, the edit history and the recovery autosave.
export { buildDesignRecord, DESIGN_KINDS } from "./designRecord.js";
export { checkTextDocument, newTextDocument } from "./textDocument.js";
export { MAKER_TEXT_DEFAULTS } from "./makerDocument.js";
export { CHARACTER_DEFAULTS } from "./manufacturingDocument.js";
export { checkTemplateDocument, instantiateTemplateDocument, registerTemplateCheck } from "./templateDocument.js";
export { OPEN_DESIGN_EVENT, checkpointDesign, listDesigns, loadDesign, loadLatestDesign, openDesignDatabase } from "./designStore.js";
export { DesignLibraryPage } from "./DesignLibraryPage.jsx";
export { ProjectError, normaliseProject, parseProjectFile, serialiseProject, validateProject } from "./projectFile.js";
export { createBrowserProjectStore, createNativeProjectStore, projectStore } from "./projectStore.js";
export { createEditHistory, editGroupOf, useEditHistory } from "./editHistory.js";
export { HistoryButtons } from "./HistoryButtons.jsx";
export { useRecoveryAutosave } from "./recoveryAutosave.js";
