// The timeline panel under the stage. For now its head: back to start, play or pause, loop and the
// time read-out; the ruler, lanes and their gestures go below it.
import { Show } from "solid-js";
import { translate, IconButton, layoutFlags, formatTimeTenths } from "../../shared/index.js";
import { useEditor } from "../context.js";

export function Timeline() {
  const c = useEditor();
  return (
    <section class="timeline panel" classList={{ collapsed: !layoutFlags.timelineOpen() }} ref={c.refs.timeline} aria-label={translate("titlebar.timeline")}>
      <div class="tl-head">
        <div class="tl-transport">
          <IconButton icon="toStart" tip={translate("timeline.backToStart")} kbd="Home" onClick={() => c.restart()} />
          <Show
            when={c.playing()}
            fallback={<IconButton class="tl-play" icon="play" tip={translate("timeline.play", { keys: "Space" })} kbd="Space" onClick={() => c.togglePlay()} />}
          >
            <IconButton class="tl-play" icon="pause" tip={translate("timeline.pause", { keys: "Space" })} kbd="Space" onClick={() => c.togglePlay()} />
          </Show>
          <IconButton icon="loop" tip={translate("settings.loop")} active={c.looping()} onClick={() => c.toggleLooping()} />
          <span class="tl-time">
            <b>{formatTimeTenths(c.playhead())}</b>
            <span class="muted"> / {formatTimeTenths(c.duration())}</span>
          </span>
        </div>
      </div>
    </section>
  );
}
