// The engine as the page sees it: the status line, the GPU and update state, the theme, the preview
// client that brings the stage's pictures, and the releases run when the editor goes.
import { createSignal } from "solid-js";
import { simulated, simulation, PreviewClient, programStage, layoutFlags, storedThemeChoice, localized, readText, reportQuietly } from "../shared/index.js";
import { signals } from "./stores/signals.js";

/** `options.preview` replaces the preview client (tests). */
export function createEngine(options = {}) {
  const engine = signals({ gpuLost: false, recoverable: null, update: null, updating: false, theme: storedThemeChoice(), nativeStage: false });
  // The status line keeps a localized text (see localized) as it came, so that it reads in the
  // language of the moment, or a plain string.
  const [status, setStatus] = createSignal(localized("status.ready"));
  engine.status = () => readText(status());
  engine.setStatus = (text) => setStatus(() => text);
  engine.preview = options.preview ?? (simulated ? new (simulation().SimulatedPreview)() : new PreviewClient({ stage: programStage(), report: reportQuietly }));
  // True while the program's own picture covers the stage, from its first one: the page's canvas
  // under it is hidden, so that what the page draws over the stage shows no old picture.
  engine.preview.onNative = (on) => on || engine.setNativeStage(false);
  engine.preview.onNativeShown = () => engine.setNativeStage(true);
  engine.layoutFlags = layoutFlags;

  const cleanups = [];
  engine.onDispose = (fn) => cleanups.push(fn);
  /** Runs the releases, the last one first. */
  engine.release = () => {
    for (const fn of cleanups.splice(0).reverse()) {
      try {
        fn();
      } catch (e) {
        // keep releasing the rest
        reportQuietly("releasing the editor", e);
      }
    }
    engine.preview.disconnect();
  };
  return engine;
}
