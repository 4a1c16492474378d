// The overlay views not built yet (export dialog): opening one closes it again at once, so nothing
// modal is left open unseen.
import { onMount } from "solid-js";

export function Unbuilt(props) {
  onMount(() => props.close());
  return null;
}
