// Gives the open take its look as the editor page does, asks for a track, shows every answer and
// sends them all as the event "look://check". The folder of the test's files is the preference
// "checkFolder".
import { bridge, outcome, engine_ready } from './check_bridge.js';

function base64(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text);
}

async function run() {
  const steps = [];
  const step = async (name, promise) => steps.push([name, await outcome(promise)]);
  await step('engine', engine_ready().then((r) => ('ok' in r ? r.ok : Promise.reject(r.error))));
  const folder = await bridge.invoke('get_pref', { key: 'checkFolder' });
  await step('set_background_preset', bridge.invoke('set_background_preset', { name: 'ocean' }));
  await step('set_frame_preset', bridge.invoke('set_frame_preset', { preset: 'studio' }));
  await step('set_crop', bridge.invoke('set_crop', { x: 0.25, y: 0, w: 0.75, h: 1 }));
  await step('set_canvas_aspect', bridge.invoke('set_canvas_aspect', { aspect: 'Square' }));
  await step('add_text', bridge.invoke('add_text', { text: 'Look', x: 0.5, y: 0.8, t: 0 }));
  await step('add_mask', bridge.invoke('add_mask', { x: 0.45, y: 0.15, w: 0.35, h: 0.35, t: 0 }));
  await step('set_mask_style', bridge.invoke('set_mask_style', { id: 2, style: 'pixelate' }));
  await step('set_background_image', bridge.invoke('set_background_image', { path: folder + '/notes.txt' }));
  await step('list_annotations', bridge.invoke('list_annotations'));
  await step('set_audio_track', bridge.invoke('set_audio_track', { kind: 'mic', gain: 2, muted: false }));
  await step('clip_state', bridge.invoke('clip_state'));
  await step('audio_track', bridge.invoke('audio_track', { kind: 'mic' }).then(base64));

  const list = document.getElementById('steps');
  list.textContent = '';
  for (const [name, value] of steps) {
    const li = document.createElement('li');
    const text = JSON.stringify(value);
    li.textContent = name + ': ' + (text.length > 160 ? text.slice(0, 160) + '…' : text);
    list.appendChild(li);
  }
  await bridge.emit('look://check', steps);
}

run();
