import { render } from "solid-js/web";
import { applyStoredTheme, brand, translate } from "./shared/index.js";
import "./teleprompter.css";

applyStoredTheme();
document.title = `${brand.productName} · ${translate("tp.title")}`;
render(() => <div class="tp">{translate("tp.empty")}</div>, document.getElementById("root"));
