// The first-run welcome with its three steps, and the coach mark under the record button.
import { For, onCleanup, onMount } from "solid-js";
import { translate, Icon, KeyCaps, splitAt, trapFocus } from "../../shared/index.js";
import { useEditor } from "../context.js";
import { LogoMark } from "./LogoMark.jsx";

const STEPS = [
  ["region", "onboarding.stepRecord", "onboarding.stepRecordText"],
  ["sparkle", "onboarding.stepPolish", "onboarding.stepPolishText"],
  ["export", "onboarding.stepShip", "onboarding.stepShipText"],
];

export function Welcome() {
  const { boot, recording } = useEditor();
  let dialog;
  onMount(() => {
    const release = trapFocus(dialog, { label: translate("onboarding.title"), onClose: () => boot.dismissWelcome(true) });
    onCleanup(release);
  });
  return (
    <div class="modal-backdrop welcome-backdrop">
      <div ref={dialog} class="dialog welcome">
        <div class="welcome-mark">
          <LogoMark size={40} />
        </div>
        <h2 class="welcome-title">{translate("app.tagline")}</h2>
        <p class="muted welcome-sub">{translate("onboarding.sub")}</p>
        <ol class="welcome-steps">
          <For each={STEPS}>
            {([icon, title, text], i) => (
              <li class="welcome-step" style={{ "animation-delay": `${i() * 70}ms` }}>
                <span class="welcome-step-icon">
                  <Icon name={icon} size={18} />
                </span>
                <strong>{translate(title)}</strong>
                <span class="muted small">{translate(text)}</span>
              </li>
            )}
          </For>
        </ol>
        <div class="dialog-actions">
          <button type="button" class="btn quiet" onClick={() => boot.dismissWelcome(true)}>
            {translate("onboarding.lookAround")}
          </button>
          <button
            type="button"
            class="btn record"
            onClick={() => {
              boot.dismissWelcome(false);
              recording.startRecord?.();
            }}
          >
            <span class="rec-dot" aria-hidden="true" />
            {translate("record.start")}
          </button>
        </div>
      </div>
    </div>
  );
}

export function CoachMark() {
  const { panels } = useEditor();
  const parts = () => splitAt(translate("onboarding.coachBody"), "{keys}");
  return (
    <div class="coach" role="note" style={{ left: `${panels.coachPos().x}px`, top: `${panels.coachPos().y + 12}px` }}>
      <span class="coach-arrow" aria-hidden="true" />
      <span class="coach-text">
        {parts()[0]}
        <KeyCaps keys="Ctrl+Shift+R" />
        {parts()[1]}
      </span>
      <button type="button" class="btn sm" onClick={() => panels.setCoachRecord(false)}>
        {translate("onboarding.gotIt")}
      </button>
    </div>
  );
}
