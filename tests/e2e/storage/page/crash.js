// One start of the crash test: takes up the take an earlier instance left when it was killed, looks
// at it, and goes on as the round says (the test kills this instance meanwhile).
import { outcome } from './check_bridge.js';
import { take_settings } from './take_settings.js';

const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The number of PNG pictures among the thumbnails of the open take.
async function thumbnails(bridge) {
  const r = await outcome(bridge.invoke('thumbnails', { count: 3, width: 64 }));
  if (!r.ok) return r;
  return { ok: r.ok.filter((url) => typeof url === 'string' && url.startsWith('data:image/png;base64,')).length };
}

// Preferences hold texts: "check-round" is the start's number; "check-next" what it does after the
// recovery: "record" (a take, killed while it records), "pause" (a take paused, resumed and paused
// again, killed in the second pause), "export" (an export of the recovered take to "check-mp4",
// killed while it runs) or "" (the export to "check-mp4" runs to its end).
export async function run(bridge, pref) {
  const round = await pref('check-round');
  const next = await pref('check-next');
  const mp4 = await pref('check-mp4');
  const found = { offered: await outcome(bridge.invoke('check_recovery')) };
  if (found.offered.ok != null) {
    found.recovered = await outcome(bridge.invoke('recover_session'));
    found.clip = await outcome(bridge.invoke('clip_state'));
    found.thumbnails = await thumbnails(bridge);
    found.offered_after = await outcome(bridge.invoke('check_recovery'));
  }
  await bridge.emit(`crash://recovered-${round}`, found);
  const export_args = { path: mp4, fps: 30, quality: 60, codec: 'h264', width: 640 };
  if (next === '') {
    const exported = await outcome(bridge.invoke('export_mp4', export_args));
    await bridge.emit(`crash://exported-${round}`, exported);
    return;
  }
  if (next === 'export') {
    await bridge.emit(`crash://exporting-${round}`, {});
    const exported = await outcome(bridge.invoke('export_mp4', { ...export_args, fps: 60, width: 1280 }));
    await bridge.emit(`crash://exported-${round}`, exported);
    return;
  }

  const recording = { settings: await take_settings(bridge) };
  recording.started = await outcome(bridge.invoke('start_recording', {}));
  await bridge.emit(`crash://recording-${round}`, recording);
  if (next !== 'pause') return;
  await wait(800);
  const paused = [await outcome(bridge.invoke('set_record_paused', { paused: true }))];
  await wait(500);
  paused.push(await outcome(bridge.invoke('set_record_paused', { paused: false })));
  await wait(500);
  paused.push(await outcome(bridge.invoke('set_record_paused', { paused: true })));
  await bridge.emit(`crash://paused-${round}`, paused);
}
