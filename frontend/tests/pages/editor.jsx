// The editor page as the app mounts it, with its editor and modules exposed to the page tests.
import { render } from "solid-js/web";
import { simulated, loadSimulation } from "../../src/shared/index.js";
import * as shared from "../../src/shared/index.js";
import { App } from "../../src/editor/App.jsx";
import * as project from "../../src/editor/project.js";
import * as playback from "../../src/editor/playback.js";
import * as stage from "../../src/editor/stage/StageView.jsx";
import * as region from "../../src/editor/record/region.js";
import * as exportPlan from "../../src/editor/dialogs/export-plan.js";
import * as captionsStore from "../../src/editor/stores/captions.js";
import * as palette from "../../src/editor/palette/entries.js";
import * as timelineScale from "../../src/editor/timeline/scale.js";
import * as audioStore from "../../src/editor/stores/audio.js";
import * as crop from "../../src/editor/crop/crop.js";
import * as stageShadow from "../../src/editor/stage/shadow-picture.js";
import * as ornaments from "../../src/editor/ornaments.js";
import "../../src/main.css";

async function mount() {
  if (simulated) await loadSimulation();
  let editor;
  render(() => <App options={{}} ready={(made) => (editor = made)} />, document.getElementById("root"));
  window.E = editor;
  window.T = { ...shared, project, playback, stage, region, exportPlan, captionsStore, palette, timelineScale, audioStore, crop, stageShadow, ornaments, sim: shared.simulation() };
  await editor.boot.start();
  window.started = true;
}
mount();
