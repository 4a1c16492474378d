// The inspector panel beside the stage: its frame only; the Selection and Clip tabs go inside.
import { translate } from "../../shared/index.js";
import { layoutFlags } from "../../shared/index.js";

export function Inspector() {
  return (
    <aside
      class="inspector panel"
      aria-label={translate("titlebar.inspector")}
      style={{ width: `min(${layoutFlags.inspectorW()}px, 36vw)` }}
    />
  );
}
