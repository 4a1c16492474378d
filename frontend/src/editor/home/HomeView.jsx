// What the window shows without a take: the home view's heading. The source cards, recording
// options, recovery card and recent projects go here.
import { translate } from "../../shared/index.js";

export function HomeView() {
  return (
    <section class="home" aria-labelledby="home-title">
      <div class="home-hero">
        <h1 id="home-title">{translate("home.title")}</h1>
        <p class="muted">{translate("home.sub")}</p>
      </div>
    </section>
  );
}
