// Asks the running engine what the editor's set-up asks (health, audio devices, settings, the camera
// preview, the level meter), shows every answer and sends them as the event "engine://check".
const bridge = window.__TARNO__;
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function outcome(promise) {
  try {
    return { ok: await promise };
  } catch (e) {
    return { error: e };
  }
}

async function engine_health() {
  for (let attempt = 0; attempt < 200; attempt++) {
    const r = await outcome(bridge.invoke('engine_health'));
    if (r.error !== 'engine-starting') return r;
    await pause(150);
  }
  return { error: 'engine-starting' };
}

async function run() {
  const r = {};
  r.engine_health = await engine_health();
  r.list_audio_devices = await outcome(bridge.invoke('list_audio_devices'));
  r.set_capture_fps = await outcome(bridge.invoke('set_capture_fps', { fps: -1 }));
  r.set_take_defaults = await outcome(bridge.invoke('set_take_defaults', { defaults: [true, false, 'none', true] }));
  r.set_region = await outcome(bridge.invoke('set_region', { x: 10 }));

  // The camera preview, polled as the set-up view polls it.
  r.set_capture_camera = await outcome(bridge.invoke('set_capture_camera', { on: true, device: null }));
  r.set_camera_preview = await outcome(bridge.invoke('set_camera_preview', { on: true }));
  let picture = new Uint8Array(0);
  for (let i = 0; i < 150 && picture.length === 0; i++) {
    const f = await outcome(bridge.invoke('camera_preview_frame'));
    if (f.ok instanceof Uint8Array) picture = f.ok;
    if (picture.length === 0) await pause(66);
  }
  r.preview_picture = { bytes: picture.length, first: Array.from(picture.slice(0, 3)) };
  r.preview_off = await outcome(bridge.invoke('set_camera_preview', { on: false }));
  const after = await outcome(bridge.invoke('camera_preview_frame'));
  r.frame_after_off = after.ok instanceof Uint8Array ? after.ok.length : after;

  // The level meter on the default microphone, while the test plays a tone into the sink that feeds it.
  r.set_mic_check = await outcome(bridge.invoke('set_mic_check', { on: true, device: null }));
  let loudest = 0;
  for (let i = 0; i < 100 && loudest === 0; i++) {
    const levels = await outcome(bridge.invoke('audio_levels'));
    if (levels.ok) loudest = Math.max(loudest, levels.ok.mic);
    else r.audio_levels = levels;
    if (loudest === 0) await pause(100);
  }
  r.loudest = loudest;
  r.mic_check_off = await outcome(bridge.invoke('set_mic_check', { on: false }));

  const list = document.getElementById('steps');
  list.textContent = '';
  for (const [name, value] of Object.entries(r)) {
    const li = document.createElement('li');
    li.textContent = name + ': ' + JSON.stringify(value);
    list.appendChild(li);
  }
  await bridge.emit('engine://check', r);
}

run();
