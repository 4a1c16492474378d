// One start of the still-screen checks: takes up the take an earlier instance left when it was
// killed (and exports it), then records the takes named by "check-takes", a JSON list of
// {name, seconds}: each is finished after its seconds and exported, except one without seconds,
// which is left recording for the test to kill.
import { outcome } from './check_bridge.js';

// A 640×360 region at 30 frames a second with the microphone, and no camera.
async function settings(bridge) {
  return [
    await outcome(bridge.invoke('set_region', { x: 200, y: 200, w: 640, h: 360 })),
    await outcome(bridge.invoke('set_capture_fps', { fps: 30 })),
    await outcome(bridge.invoke('set_capture_audio', { mic: true, micDevice: null, system: false })),
    await outcome(bridge.invoke('set_capture_camera', { on: false, device: null })),
  ];
}

function exported(bridge, path) {
  return outcome(bridge.invoke('export_mp4', { path, fps: 30, quality: 60, codec: 'h264', width: 320 }));
}

// Wall-clock milliseconds, which the test compares with the program's own clock.
const wall = () => performance.timeOrigin + performance.now();

export async function run(bridge, pref) {
  const round = await pref('check-round');
  const dir = await pref('check-dir');
  const found = { offered: await outcome(bridge.invoke('check_recovery')) };
  if (found.offered.ok != null) {
    found.recovered = await outcome(bridge.invoke('recover_session'));
    found.mp4 = await exported(bridge, `${dir}/recovered-${round}.mp4`);
  }
  await bridge.emit(`still://recovered-${round}`, found);

  for (const take of JSON.parse((await pref('check-takes')) || '[]')) {
    const recording = { settings: await settings(bridge) };
    recording.started = await outcome(bridge.invoke('start_recording', {}));
    await bridge.emit(`still://recording-${take.name}`, recording);
    if (!take.seconds) return;
    await new Promise((resolve) => setTimeout(resolve, take.seconds * 1000));
    const finished = { stop_wall_ms: wall() };
    finished.summary = await outcome(bridge.invoke('finish_recording', {}));
    finished.mp4 = await exported(bridge, `${dir}/${take.name}.mp4`);
    await bridge.emit(`still://finished-${take.name}`, finished);
  }
}
