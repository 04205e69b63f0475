// The font module of the page: the font picker, the installed-font list and samples, the text
// helpers around font choices and the colour controls set beside the picker.
export { ColorInput, ColorSelect } from "./ColorControls.jsx";
export { FontPicker, builtInPreviewUrl } from "./FontPicker.jsx";
export { foldFontLabel, normaliseText } from "./fontText.js";
export { InstalledFontSample } from "./InstalledFontSample.jsx";
export { isSystemFontId, loadInstalledFontSample, loadInstalledFonts } from "./installedFonts.js";
export { missingCharacters } from "./missingCharacters.js";
