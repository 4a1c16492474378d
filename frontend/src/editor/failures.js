// The editor's failure report, shared by the domains that run commands for the user.
import { translate, notify, describeError, isFileNotSaved, localized } from "../shared/index.js";

/**
 * The two failure channels: the status line takes the raw text, the toast the translated one. A
 * file that could not be saved is one sentence in both.
 */
export function reportFailure(engine, statusKey, toastKey, error) {
  if (isFileNotSaved(error)) {
    const text = describeError(error, translate);
    engine.setStatus(text);
    notify(text, "error");
    return;
  }
  const raw = error instanceof Error ? error.message : String(error);
  engine.setStatus(localized(statusKey, { error: raw }));
  notify(translate(toastKey, { error: describeError(error, translate) }), "error");
}
