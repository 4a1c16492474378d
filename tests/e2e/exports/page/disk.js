// MP4 and GIF exports onto a disk that fills up and into folders that are removed while the exports
// write: each answer and how many frames were done when it came.
import { outcome } from './check_bridge.js';

export async function run(bridge, dir, step) {
  let progress = [];
  await bridge.listen('export-progress', (e) => {
    progress.push([e.payload.done, e.payload.total]);
  });
  const exported = async (label, command, args) => {
    progress = [];
    step(label, await outcome(bridge.invoke(command, args)));
    step(label + ' progress', progress[progress.length - 1] || null);
  };
  await exported('mp4 full', 'export_mp4', { path: dir + '/full/take.mp4', fps: 30, quality: 80, bitrateMbps: 50 });
  await exported('gif full', 'export_gif', { path: dir + '/full/take.gif', fps: 10, quality: 80 });
  await exported('mp4 gone', 'export_mp4', { path: dir + '/gone-mp4/take.mp4', fps: 30, quality: 80 });
  await exported('gif gone', 'export_gif', { path: dir + '/gone-gif/take.gif', fps: 10, quality: 80 });
}
