// MP4 exports of the open take: the codecs on offer, H.264 and HEVC files, a cancelled export and
// one into a folder that refuses new files.
import { outcome } from './check_bridge.js';

export async function run(bridge, dir, step) {
  step('mp4_codecs', await outcome(bridge.invoke('mp4_codecs')));

  let progress = [];
  await bridge.listen('export-progress', (e) => {
    progress.push([e.payload.done, e.payload.total]);
  });
  const exported = async (label, args) => {
    progress = [];
    step(label, await outcome(bridge.invoke('export_mp4', args)));
    step(label + ' progress', { count: progress.length, first: progress[0] || null, last: progress[progress.length - 1] || null });
  };
  await exported('h264', { path: dir + '/take.mp4', fps: 30, quality: 80, codec: 'h264' });
  await exported('hevc', { path: dir + '/take-hevc.mp4', fps: 30, quality: 80, codec: 'hevc', width: 320 });

  // Cancelled once its first frame is written, as the export dialog's button does.
  progress = [];
  const t0 = performance.now();
  const answer = outcome(bridge.invoke('export_mp4', { path: dir + '/kept.mp4', fps: 60, quality: 80, codec: 'hevc' }));
  let done = false;
  answer.then(() => { done = true; });
  while (!done && progress.length === 0) await new Promise((resolve) => setTimeout(resolve, 5));
  const seen_at = Math.round(performance.now() - t0);
  const cancelled = done ? null : await outcome(bridge.invoke('cancel_export'));
  step('cancelled', await answer);
  step('cancelled progress', { count: progress.length, first: progress[0] || null, seen_at, answered: Math.round(performance.now() - t0) });
  step('cancel_export', cancelled);

  await exported('read-only', { path: dir + '/read-only/kept.mp4', fps: 30, quality: 80 });
}
