// The way to a new take: the recording's phase, the backdrop and target it records, and the zoom
// amount of new takes (a stored setting, `zoomAmount` its reader and writer).
import { signals } from "./signals.js";

export function createRecordingStore({ zoomAmount }) {
  const s = signals({ recordPhase: "idle", backdrop: null, recordTarget: null });
  s.zoomAmount = () => zoomAmount();
  s.setZoomAmount = (v) => zoomAmount.set(v);
  return s;
}
