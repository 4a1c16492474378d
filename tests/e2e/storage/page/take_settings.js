// What the storage checks record: a 640×360 region of the display (where the test moves a window)
// at 30 frames a second, the microphone and the system sound, and the camera.
import { outcome } from './check_bridge.js';

export async function take_settings(bridge) {
  return [
    await outcome(bridge.invoke('set_region', { x: 200, y: 200, w: 640, h: 360 })),
    await outcome(bridge.invoke('set_capture_fps', { fps: 30 })),
    await outcome(bridge.invoke('set_capture_audio', { mic: true, micDevice: null, system: true })),
    await outcome(bridge.invoke('set_capture_camera', { on: true, device: null })),
  ];
}
