// Text escaping for the XML the writers assemble by hand. The multi-plate writer leaves the
// apostrophe alone (its attributes are double-quoted); the template writer escapes it too.
const BASIC = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;" };
const FULL = { ...BASIC, "'": "&apos;" };

export const escapeXml = (text) => String(text).replace(/[&<>"]/g, (c) => BASIC[c]);
export const escapeXmlFull = (text) => String(text).replace(/[&<>"']/g, (c) => FULL[c]);

export const XML_DECLARATION = '<?xml version="1.0" encoding="UTF-8"?>\n';
export const NS_CORE = "http://schemas.microsoft.com/3dmanufacturing/core/2015/02";
export const NS_CONTENT_TYPES = "http://schemas.openxmlformats.org/package/2006/content-types";
export const NS_RELATIONSHIPS = "http://schemas.openxmlformats.org/package/2006/relationships";
export const REL_MODEL = "http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel";
export const TYPE_RELS = "application/vnd.openxmlformats-package.relationships+xml";
export const TYPE_MODEL = "application/vnd.ms-package.3dmanufacturing-3dmodel+xml";
