// The shared library of both pages.
import "../tokens.css";
export * from "./brand.js";
export { addressSwitch, hasAddressSwitch, markPaintMode, pageBridge } from "./bridge.js";
export * from "./commands.js";
export * from "./errors.js";
export * from "./settings.js";
export * from "./i18n.js";
export * from "./utils.js";
export * from "./ui/icon.jsx";
export * from "./ui/controls.jsx";
export * from "./ui/focus-trap.js";
export * from "./ui/vocab.js";
export * from "./preview.js";
export * from "./ui/scrub.jsx";
