// Reading the take's state from the core, for the stores that take parts of it in.
import { invokeCommand, reportQuietly } from "../../shared/index.js";

/** The core's answer of `clip_state`, or null when there is none (a failure goes to the log as `what`). */
export async function readClipState(what) {
  let state;
  try {
    state = await invokeCommand("clip_state", {});
  } catch (e) {
    reportQuietly(what, e);
    return null;
  }
  return state && typeof state === "object" ? state : null;
}
