import { Show } from "solid-js";
import { Icon } from "../../shared/index.js";

/** The head of a card: an icon, the title, a line under it and buttons at its right. */
export function TitleBlock(props) {
  return (
    <div class="title-block">
      <Icon name={props.icon} size={16} />
      <div class="title-text">
        <div class="title-main">{props.title}</div>
        <Show when={props.sub}>
          <div class="title-sub">{props.sub}</div>
        </Show>
      </div>
      <Show when={props.actions}>
        <div class="title-actions">{props.actions}</div>
      </Show>
    </div>
  );
}
