// The simulation's entry: loaded by the command client only when the page runs simulated.
import { simulationHooks } from "./core.js";

export { simulateCommand, simulatedCore, resetSimulation, simulationHooks, simulatedCommandNames } from "./core.js";
export { SimulatedPreview, simulatedCanvasSize, SIM_REPAINT_MS, SIM_SOURCE_SIZE } from "./preview.js";

// A page test may ask, before the page loads, to steer the simulation from its first command on.
if (typeof window !== "undefined" && typeof window.__TARNO_SIM_SETUP__ === "function") {
  window.__TARNO_SIM_SETUP__(simulationHooks);
}
