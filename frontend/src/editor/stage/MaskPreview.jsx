// Redaction masks that pixelate or blur, drawn from the preview picture under them as the export
// draws them: pixelate cells of 14 output pixels on the source grid, blur over a radius of 7 % of
// the mask's height (6 to 60 output pixels). A black mask is a plain rectangle in the overlay.
import { For, Show, onCleanup, onMount } from "solid-js";
import { clamp } from "../../shared/index.js";
import { useEditor } from "../context.js";

export const PIXELATE_CELL = 14;

/** What a preview needs from the picture: the mask's source rectangle in canvas pixels and the cell or blur size. */
export function maskSampling(rect, style, canvasW, canvasH, sourceW) {
  const k = sourceW > 0 ? canvasW / sourceW : 1;
  const x = rect.x * canvasW;
  const y = rect.y * canvasH;
  const w = rect.w * canvasW;
  const h = rect.h * canvasH;
  if (style === "Pixelate") return { x, y, w, h, cell: Math.max(1, PIXELATE_CELL * k) };
  return { x, y, w, h, radius: clamp(h * 0.07, 6 * k, 60 * k) };
}

function draw(target, source, record, sourceW, scratch) {
  if (!source?.width || !source?.height) return;
  const s = maskSampling(record.rect, record.mask_style, source.width, source.height, sourceW);
  const tw = Math.max(1, Math.round(s.w));
  const th = Math.max(1, Math.round(s.h));
  if (target.width !== tw) target.width = tw;
  if (target.height !== th) target.height = th;
  const ctx = target.getContext("2d");
  if (s.cell) {
    // One picture pixel per cell, on the cells of the whole picture, then blown up without smoothing.
    const x0 = Math.floor(s.x / s.cell);
    const y0 = Math.floor(s.y / s.cell);
    const nx = Math.max(1, Math.ceil((s.x + s.w) / s.cell) - x0);
    const ny = Math.max(1, Math.ceil((s.y + s.h) / s.cell) - y0);
    scratch.width = nx;
    scratch.height = ny;
    const sctx = scratch.getContext("2d");
    sctx.imageSmoothingEnabled = true;
    sctx.drawImage(source, x0 * s.cell, y0 * s.cell, nx * s.cell, ny * s.cell, 0, 0, nx, ny);
    ctx.imageSmoothingEnabled = false;
    ctx.drawImage(scratch, 0, 0, nx, ny, x0 * s.cell - s.x, y0 * s.cell - s.y, nx * s.cell, ny * s.cell);
    return;
  }
  // A blur: shrink by about half the radius with smoothing and grow back with smoothing, from a
  // margin of one radius around the mask so its edges take in what lies beyond them, as the export's do.
  const step = Math.max(1, s.radius / 2);
  const mx = s.x - s.radius;
  const my = s.y - s.radius;
  const mw = s.w + 2 * s.radius;
  const mh = s.h + 2 * s.radius;
  scratch.width = Math.max(1, Math.round(mw / step));
  scratch.height = Math.max(1, Math.round(mh / step));
  const sctx = scratch.getContext("2d");
  sctx.imageSmoothingEnabled = true;
  sctx.drawImage(source, mx, my, mw, mh, 0, 0, scratch.width, scratch.height);
  ctx.imageSmoothingEnabled = true;
  ctx.drawImage(scratch, 0, 0, scratch.width, scratch.height, mx - s.x, my - s.y, mw, mh);
}

function MaskCanvas(props) {
  const { engine, refs, stage, take } = useEditor();
  let el;
  const scratch = document.createElement("canvas");
  const rect = () => stage.liveGeom("box", props.record().id);
  onMount(() => {
    let frame = 0;
    // Drawn again only when the picture under it or the mask changed: every redraw repaints it.
    let drawn = "";
    const loop = () => {
      const [x, y, w, h] = rect();
      const style = props.record().mask_style;
      const source = refs.el.canvas;
      const key = [engine.preview.paints, x, y, w, h, style, take.sourceWidth(), source?.width, source?.height].join();
      if (key !== drawn) {
        drawn = key;
        draw(el, source, { rect: { x, y, w, h }, mask_style: style }, take.sourceWidth(), scratch);
      }
      frame = requestAnimationFrame(loop);
    };
    loop();
    onCleanup(() => cancelAnimationFrame(frame));
  });
  const ghost = () => stage.isGhost(props.record().range, stage.isSelected("box", props.record().id));
  return (
    <canvas
      ref={el}
      class="mask-preview"
      data-id={props.record().id}
      data-style={props.record().mask_style}
      style={{
        left: `${rect()[0] * stage.stage().w}px`,
        top: `${rect()[1] * stage.stage().h}px`,
        width: `${rect()[2] * stage.stage().w}px`,
        height: `${rect()[3] * stage.stage().h}px`,
        opacity: ghost() ? 0.35 : 1,
      }}
    />
  );
}

/** The previews of the pixelate and blur masks in view, under the overlay. */
export function MaskPreviews() {
  const { stage, take } = useEditor();
  const shown = () =>
    take.anns().highlights.filter(
      (b) => b.shape === "Mask" && (b.mask_style === "Pixelate" || b.mask_style === "Blur") && stage.inView(b.range, stage.isSelected("box", b.id)),
    );
  return (
    <For each={shown()}>
      {(record) => (
        <Show when={record}>
          <MaskCanvas record={() => stage.recordOf("box", record.id) ?? record} />
        </Show>
      )}
    </For>
  );
}
