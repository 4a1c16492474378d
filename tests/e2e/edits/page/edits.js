// Edits the open take as the editor page does, shows every answer and sends them all as the event
// "edits://check".
import { bridge, outcome, engine_ready } from './check_bridge.js';

async function run() {
  const steps = [];
  const step = async (name, promise) => steps.push([name, await outcome(promise)]);
  await step('engine', engine_ready().then((r) => ('ok' in r ? r.ok : Promise.reject(r.error))));
  await step('add_zoom', bridge.invoke('add_zoom', { t: 2 }));
  await step('add_cut', bridge.invoke('add_cut', { start: 4, end: 5 }));
  await step('add_speed', bridge.invoke('add_speed', { start: 6, end: 8, factor: 2 }));
  await step('undo', bridge.invoke('undo'));
  await step('undo', bridge.invoke('undo'));
  await step('redo', bridge.invoke('redo'));
  await step('clip_state', bridge.invoke('clip_state'));
  // Sent without waiting for answers, as a quick user's keys send them: an undo, then an edit.
  const undone = bridge.invoke('undo');
  const cut = bridge.invoke('add_cut', { start: 1, end: 1.5 });
  await step('quick undo', undone);
  await step('quick add_cut', cut);
  await step('clip_state', bridge.invoke('clip_state'));
  // A colour beyond what the take stores is refused and leaves no undo step: the undo after it
  // takes back the text itself.
  await step('add_text', bridge.invoke('add_text', { text: 'a', x: 0.2, y: 0.2, t: 1 }));
  const id = steps.at(-1)[1].ok;
  await step('set_annotation_color', bridge.invoke('set_annotation_color', { id, r: 1e300, g: 0, b: 0 }));
  await step('undo', bridge.invoke('undo'));
  await step('persist_edits', bridge.invoke('persist_edits'));

  const list = document.getElementById('steps');
  list.textContent = '';
  for (const [name, value] of steps) {
    const li = document.createElement('li');
    li.textContent = name + ': ' + JSON.stringify(value);
    list.appendChild(li);
  }
  await bridge.emit('edits://check', steps);
}

run();
