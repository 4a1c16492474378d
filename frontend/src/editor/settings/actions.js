// The settings dialog's member of the editor: the recovery size is measured each time the dialog
// opens or changes tab.
//
// Adds no member.
// Uses: project.js refreshStorage; and the controller's state.
import { createEffect, on } from "solid-js";

export function installSettingsActions(c) {
  createEffect(
    on(c.settingsTab, (tab) => {
      if (tab !== null) c.refreshStorage();
    }),
  );
}
