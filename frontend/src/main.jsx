import { render } from "solid-js/web";
import { createSignal } from "solid-js";
import {
  applyStoredTheme, snapRecordingSettings, translate, connectEngine, NoticeLayer, TooltipLayer, ContextMenuLayer,
} from "./shared/index.js";
import "./main.css";

function hideSplash() {
  const splash = document.getElementById("splash");
  if (!splash) return;
  splash.classList.add("hide");
  setTimeout(() => splash.remove(), 300);
}

applyStoredTheme();
snapRecordingSettings();

const [status, setStatus] = createSignal({ key: "error.engineStarting", params: {} });

// The workspace views mount here; until then the page shows the engine status.
render(
  () => (
    <>
      <div class="boot-status" role="status">
        {translate(status().key, status().params)}
      </div>
      <NoticeLayer />
      <TooltipLayer />
      <ContextMenuLayer />
    </>
  ),
  document.getElementById("root"),
);

connectEngine({ hideSplash, onStatus: (key, params) => setStatus({ key, params }) });
