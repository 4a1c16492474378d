// The crop editor while the crop mode is open: over the stage the rectangle with its thirds, the
// eight handles and the size label; under it the bar with the aspect locks, Reset, Cancel and Apply.
import { For } from "solid-js";
import { translate, Icon } from "../../shared/index.js";
import { useEditor } from "../context.js";
import { CROP_HANDLES, CROP_LOCKS, cropSizeLabel, handleCursor, lockLabel } from "./crop.js";
import "./crop.css";

const pct = (v) => `${v * 100}%`;

export function CropEditor() {
  const { crop, selection, take } = useEditor();
  const r = () => selection.cropDraft();
  // One press handler in the capture phase for the rectangle and its handles: the handle pressed
  // (if any) names the gesture, and the rectangle keeps the pointer until release.
  const onPress = (e) => {
    const [hx, hy] = (e.target.dataset?.handle ?? "0,0").split(",").map(Number);
    crop.onCropPointerDown(e, hx, hy);
  };
  return (
    <div class="crop-editor">
      <div
        class="crop-rect"
        style={{ left: pct(r().x), top: pct(r().y), width: pct(r().w), height: pct(r().h) }}
        oncapture:pointerdown={onPress}
        onPointerMove={(e) => crop.onCropPointerMove(e)}
        onPointerUp={() => crop.onCropPointerUp()}
        onLostPointerCapture={() => crop.onCropPointerUp()}
      >
        <i class="crop-third v" style={{ left: "33.333%" }} />
        <i class="crop-third v" style={{ left: "66.667%" }} />
        <i class="crop-third h" style={{ top: "33.333%" }} />
        <i class="crop-third h" style={{ top: "66.667%" }} />
        <For each={CROP_HANDLES}>
          {([hx, hy]) => (
            <span
              class="crop-handle"
              classList={{ edge: hx === 0 || hy === 0 }}
              data-handle={`${hx},${hy}`}
              style={{ left: pct((hx + 1) / 2), top: pct((hy + 1) / 2), cursor: handleCursor(hx, hy) }}
            />
          )}
        </For>
        <span class="crop-size">{cropSizeLabel(r(), take.frameAspect())}</span>
      </div>
    </div>
  );
}

export function CropBar() {
  const { crop } = useEditor();
  return (
    <div class="crop-bar" role="toolbar" aria-label={translate("tools.crop")}>
      <Icon name="crop" size={15} />
      <div class="crop-locks">
        <For each={CROP_LOCKS}>
          {(lock) => (
            <button
              type="button"
              class="crop-lock"
              classList={{ on: crop.cropLock() === lock.ratio }}
              aria-pressed={String(crop.cropLock() === lock.ratio)}
              onClick={() => crop.chooseCropLock(lock.ratio)}
            >
              {lockLabel(lock)}
            </button>
          )}
        </For>
      </div>
      <button type="button" class="btn quiet sm" data-tip={translate("crop.backToFullFrame")} onClick={() => crop.resetCropDraft()}>
        {translate("common.reset")}
      </button>
      <button type="button" class="btn quiet sm" data-kbd="Esc" onClick={() => crop.finishCropEdit(false)}>
        {translate("common.cancel")}
      </button>
      <button type="button" class="btn primary sm" data-kbd="Enter" onClick={() => crop.finishCropEdit(true)}>
        <Icon name="check" size={14} />
        {translate("crop.apply")}
      </button>
    </div>
  );
}
