// The open take exported as MP4 at 30 and 60 frames a second and as a GIF at 20, and its thumbnails.
import { outcome } from './check_bridge.js';

export async function run(bridge, dir, step) {
  for (const fps of [30, 60]) {
    step(`mp4 ${fps}`, await outcome(bridge.invoke('export_mp4', { path: `${dir}/take-${fps}.mp4`, fps, quality: 80, codec: 'h264' })));
  }
  step('gif', await outcome(bridge.invoke('export_gif', { path: `${dir}/take.gif`, fps: 20, width: 320, quality: 80 })));
  step('thumbnails', await outcome(bridge.invoke('thumbnails', { count: 3, width: 64 })));
}
