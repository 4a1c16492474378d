// One start of the crash test: takes up the take an earlier instance left when it was killed, looks
// at it, and records the next one (the test kills this instance while it records).
import { outcome } from './check_bridge.js';
import { take_settings } from './take_settings.js';

// The number of PNG pictures among the thumbnails of the open take.
async function thumbnails(bridge) {
  const r = await outcome(bridge.invoke('thumbnails', { count: 3, width: 64 }));
  if (!r.ok) return r;
  return { ok: r.ok.filter((url) => typeof url === 'string' && url.startsWith('data:image/png;base64,')).length };
}

// Preferences hold texts: "check-round" is the start's number, "check-record" is "yes" for a start
// that records, "check-mp4" the path to export the recovered take to, if any.
export async function run(bridge, pref) {
  const round = await pref('check-round');
  const found = { offered: await outcome(bridge.invoke('check_recovery')) };
  if (found.offered.ok != null) {
    found.recovered = await outcome(bridge.invoke('recover_session'));
    found.thumbnails = await thumbnails(bridge);
    found.offered_after = await outcome(bridge.invoke('check_recovery'));
    const mp4 = await pref('check-mp4');
    if (mp4) found.mp4 = await outcome(bridge.invoke('export_mp4', { path: mp4, fps: 30, quality: 60, codec: 'h264', width: 640 }));
  }
  await bridge.emit(`crash://recovered-${round}`, found);
  if ((await pref('check-record')) !== 'yes') return;

  const recording = { settings: await take_settings(bridge) };
  recording.started = await outcome(bridge.invoke('start_recording', {}));
  await bridge.emit(`crash://recording-${round}`, recording);
}
