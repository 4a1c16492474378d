// The teleprompter window's page: the shared script scrolling at the stored speed, played and
// paused by the core around a recording, edited in place.
import { render } from "solid-js/web";
import { For, Show, onCleanup, onMount } from "solid-js";
import {
  applyStoredTheme, applyDocumentLanguage, brand, translate, textDirection, settings, Icon, invokeCommand, listenEvent,
  windowCall, simulated, loadSimulation, quietly,
} from "./shared/index.js";
import { createPrompter, paragraphsOf } from "./teleprompter/prompter.js";
import "./teleprompter.css";

function HeadButton(props) {
  return (
    <button type="button" class="tp-btn" classList={{ on: !!props.on }} aria-label={props.tip} title={props.tip} data-action={props.action} onClick={props.onClick}>
      {props.children}
    </button>
  );
}

function Teleprompter() {
  const p = createPrompter();
  const close = () => invokeCommand("close_teleprompter", {}).catch(quietly("close_teleprompter"));
  const onKey = (e) => {
    if (e.code !== "Space" || p.editing()) return;
    e.preventDefault();
    p.toggle();
  };
  onMount(async () => {
    window.addEventListener("keydown", onKey);
    const stops = await Promise.all([listenEvent("tp://play", () => p.play()), listenEvent("tp://pause", () => p.pause())]);
    onCleanup(() => stops.forEach((stop) => stop()));
  });
  onCleanup(() => {
    window.removeEventListener("keydown", onKey);
    p.dispose();
  });
  // A page driven by automation (WebDriver) hands its state to the driving test.
  if (navigator.webdriver) window.__tarnoPrompter = p;

  return (
    <div class="tp" style={{ "--tp-font": `${settings.teleprompterFont()}px` }}>
      <header class="tp-head">
        <span class="tp-title" onMouseDown={() => windowCall("start_dragging").catch(quietly("start_dragging"))}>
          {translate("tp.title")}
        </span>
        <Show when={!p.editing()}>
          <HeadButton tip={translate("tp.slower")} action="slower" onClick={p.slower}>
            <Icon name="minus" size={14} />
          </HeadButton>
          <HeadButton tip={translate("tp.faster")} action="faster" onClick={p.faster}>
            <Icon name="plus" size={14} />
          </HeadButton>
          <span class="tp-sep" />
          <HeadButton tip={translate("tp.smaller")} action="smaller" onClick={p.smaller}>
            A-
          </HeadButton>
          <HeadButton tip={translate("tp.bigger")} action="bigger" onClick={p.bigger}>
            A+
          </HeadButton>
          <span class="tp-sep" />
          <HeadButton tip={translate(p.playing() ? "tp.pause" : "tp.play")} action="play" on={p.playing()} onClick={p.toggle}>
            <Icon name={p.playing() ? "pause" : "play"} size={14} />
          </HeadButton>
          <HeadButton tip={translate("tp.restart")} action="restart" onClick={p.restart}>
            <Icon name="toStart" size={14} />
          </HeadButton>
        </Show>
        <HeadButton tip={translate(p.editing() ? "tp.done" : "tp.edit")} action="edit" on={p.editing()} onClick={() => p.setEditing(!p.editing())}>
          <Icon name={p.editing() ? "check" : "pen"} size={14} />
        </HeadButton>
        <HeadButton tip={translate("tp.close")} action="close" onClick={close}>
          <Icon name="close" size={14} />
        </HeadButton>
      </header>
      <Show
        when={!p.editing()}
        fallback={
          <textarea
            class="tp-editor"
            dir={textDirection()}
            placeholder={translate("tp.empty")}
            value={settings.teleprompterScript()}
            onInput={(e) => p.setScript(e.currentTarget.value)}
            ref={(el) => queueMicrotask(() => el.focus())}
          />
        }
      >
        <div class="tp-scroll" dir={textDirection()} tabindex="0" ref={p.setBox} onDblClick={() => p.setEditing(true)}>
          <Show
            when={paragraphsOf(settings.teleprompterScript()).length > 0}
            fallback={
              <div class="tp-empty">
                <p>{translate("tp.empty")}</p>
                <button type="button" class="tp-cta" onClick={() => p.setEditing(true)}>
                  {translate("tp.emptyCta")}
                </button>
              </div>
            }
          >
            <For each={paragraphsOf(settings.teleprompterScript())}>{(para) => <p class="tp-para">{para}</p>}</For>
          </Show>
        </div>
        <p class="tp-tip">{translate("tp.tip")}</p>
      </Show>
    </div>
  );
}

async function mount() {
  if (simulated) await loadSimulation();
  applyStoredTheme();
  applyDocumentLanguage();
  document.title = `${brand.productName} · ${translate("tp.title")}`;
  const dispose = render(() => <Teleprompter />, document.getElementById("root"));
  window.addEventListener("pagehide", dispose);
}

mount();
