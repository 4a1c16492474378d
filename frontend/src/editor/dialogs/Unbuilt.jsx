// The overlay views not built yet (export dialog, recording flow, source picker, settings dialog,
// command palette): opening one closes it again at once, so nothing modal is left open unseen.
import { onMount } from "solid-js";

export function Unbuilt(props) {
  onMount(() => props.close());
  return null;
}
