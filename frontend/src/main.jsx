import { render } from "solid-js/web";
import { brand, simulated, loadSimulation, snapRecordingSettings } from "./shared/index.js";
import { App } from "./editor/App.jsx";
import "./main.css";

snapRecordingSettings();

function mountFailed(root, error) {
  console.error(`${brand.productName} failed to mount:`, error);
  const block = document.createElement("pre");
  block.className = "mount-failed";
  Object.assign(block.style, { color: "#e5484d", padding: "24px", whiteSpace: "pre-wrap", font: "12px monospace", margin: "0" });
  block.textContent = `${brand.productName} failed to mount: ${error?.stack ?? String(error)}`;
  root.replaceChildren(block);
}

async function mount() {
  const root = document.getElementById("root");
  let editor;
  try {
    if (simulated) await loadSimulation();
    // A page driven by automation (WebDriver) hands its editor to the driving test.
    const ready = (made) => {
      editor = made;
      if (navigator.webdriver) window.__tarnoEditor = made;
    };
    const dispose = render(() => <App options={{}} ready={ready} />, root);
    window.addEventListener("pagehide", dispose);
  } catch (error) {
    mountFailed(root, error);
    return;
  }
  editor.boot.start();
}

mount();
