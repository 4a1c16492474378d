import { render } from "solid-js/web";
import { applyStoredTheme, translate, connectEngine } from "./shared/index.js";
import "./main.css";

function hideSplash() {
  const splash = document.getElementById("splash");
  if (!splash) return;
  splash.classList.add("hide");
  setTimeout(() => splash.remove(), 300);
}

applyStoredTheme();
render(() => <div class="app">{translate("app.tagline")}</div>, document.getElementById("root"));
connectEngine({ hideSplash });
