// A take the program records of the test's window: the region 1280×720 at (200, 150) at 60 frames a
// second, with the system sound, click rings and the drawn pointer, no click sounds. The page says when
// the take runs ("sync://recording"), finishes it after "check-seconds", takes its zooms out and
// exports it as MP4 at 60 frames a second.
import { outcome } from './check_bridge.js';

export async function run(bridge, dir, step) {
  const call = (name, args) => outcome(bridge.invoke(name, args));
  step('region', await call('set_region', { x: 200, y: 150, w: 1280, h: 720 }));
  step('fps', await call('set_capture_fps', { fps: 60 }));
  step('audio', await call('set_capture_audio', { mic: false, micDevice: null, system: true }));
  step('camera', await call('set_capture_camera', { on: false, device: null }));
  step('cursor', await call('set_capture_cursor', { show: false, smooth: true }));
  step('defaults', await call('set_take_defaults', { defaults: [true, false, 'none', false] }));
  step('start', await call('start_recording', {}));
  await bridge.emit('sync://recording', {});
  const seconds = Number((await call('get_pref', { key: 'check-seconds' })).ok);
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  step('finish', await call('finish_recording', {}));
  const clip = await call('clip_state');
  for (let i = 0; i < (clip.ok?.zooms?.length ?? 0); i++) await call('delete_zoom', { index: 0 });
  step('click sound', await call('set_click_sound', { on: false }));
  step('mp4', await call('export_mp4', { path: `${dir}/take.mp4`, fps: 60, quality: 80, codec: 'h264' }));
}
