// One start of the full-disk checks: answers the recovery of what an earlier instance left, then,
// when "check-take" is "yes", records one take whose disk the test fills part way. It tells what it
// heard of the take while recording ("recording-warning"), and "check-after-warning" seconds after
// that stops and exports the take to "check-mp4" (with 0 it leaves the take running for the test
// to kill).
import { outcome } from './check_bridge.js';

const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function run(bridge, pref) {
  const round = await pref('check-round');
  const found = { offered: await outcome(bridge.invoke('check_recovery')) };
  if (found.offered.ok != null) found.recovered = await outcome(bridge.invoke('recover_session'));
  await bridge.emit(`fill://recovered-${round}`, found);
  if ((await pref('check-take')) !== 'yes') return;

  const heard = [];
  let warned;
  const first_warning = new Promise((resolve) => (warned = resolve));
  await bridge.listen('recording-warning', (message) => {
    heard.push(message?.payload ?? message);
    warned();
  });
  // A 640×360 region at 30 frames a second with the microphone, and no camera.
  const recording = {
    settings: [
      await outcome(bridge.invoke('set_region', { x: 200, y: 200, w: 640, h: 360 })),
      await outcome(bridge.invoke('set_capture_fps', { fps: 30 })),
      await outcome(bridge.invoke('set_capture_audio', { mic: true, micDevice: null, system: false })),
      await outcome(bridge.invoke('set_capture_camera', { on: false, device: null })),
    ],
  };
  recording.started = await outcome(bridge.invoke('start_recording', {}));
  const began = performance.now();
  await bridge.emit(`fill://recording-${round}`, recording);
  await first_warning;
  await bridge.emit(`fill://warned-${round}`, { warnings: heard, after_ms: performance.now() - began });

  const after = Number(await pref('check-after-warning'));
  if (!after) return;
  await wait(after * 1000);
  const finished = { elapsed_ms: performance.now() - began };
  finished.summary = await outcome(bridge.invoke('finish_recording', {}));
  finished.heard = heard;
  const mp4 = await pref('check-mp4');
  finished.mp4 = await outcome(bridge.invoke('export_mp4', { path: mp4, fps: 30, quality: 60, codec: 'h264', width: 320 }));
  await bridge.emit(`fill://finished-${round}`, finished);
}
