// The one place the pages take the product's names, extensions, storage prefix and languages from.
export const brand = Object.freeze({
  productName: "TARNO",
  productSlug: "tarno",
  companyName: "TARNO",
  companySlug: "tarno",
  website: "",
  privacyUrl: "",
  termsUrl: "",
  licensesUrl: "",
  repoUrl: "",
  supportEmail: "",
  bundleIdentifier: "com.tarno.desktop",
  binaryName: "tarno",
  projectExtension: ".tarno",
  legacyProjectExtension: ".mirel",
  storagePrefix: "tarno",
  legacyStoragePrefix: "mirel",
  recoveryDirName: "tarno-recovery",
  legacyRecoveryDirName: "mirel-recovery",
  logFilePrefix: "tarno.log",
  updaterEndpoint: "",
  defaultLocale: "en-US",
  supportedLocales: Object.freeze(["en-US", "zh-CN", "zh-TW", "ja-JP", "ko-KR", "es-ES", "de-DE"]),
  updaterPubkey: "",
});

/** The project extension without its dot, for file filters. */
export function projectExtensionBare() {
  return brand.projectExtension.replace(/^\./, "");
}

/** Removes a trailing current or legacy project extension, in any letter case. */
export function stripProjectExtension(name) {
  const text = String(name ?? "");
  for (const ext of [brand.projectExtension, brand.legacyProjectExtension]) {
    if (text.toLowerCase().endsWith(ext.toLowerCase())) return text.slice(0, text.length - ext.length);
  }
  return text;
}

export function storageKey(name) {
  return `${brand.storagePrefix}-${name}`;
}
