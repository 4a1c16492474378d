// Files from elsewhere as the editor's menus meet them. "check-step" is "save" (record a take with
// the user's backdrop picture "check-picture" and save it as the bundle "check-bundle"), "open"
// (the start's look at the recovery folder, then each bundle of "check-bundles", a list separated
// by "|", opened and looked at, each answered as an event of its own), "memory" (the bundle
// "check-bundle" opened, then the start's look at the recovery folder, on a program short of
// memory), "recover" (the interrupted take recovered and exported to "check-mp4") or "record" (a
// take started).
import { outcome } from './check_bridge.js';
import { take_settings } from './take_settings.js';

const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// What the open take shows of its backdrop: the kind and picture of its look, and the take exported
// as it is composed, to `mp4`.
async function look(call, mp4) {
  const clip = await call('clip_state');
  const frame = clip.ok ? { kind: clip.ok.frame.bg_kind, image: clip.ok.frame.bg_image } : clip;
  const exported = await call('export_mp4', { path: mp4, fps: 10, quality: 60, codec: 'h264', width: 320 });
  return { frame, exported };
}

export async function run(bridge, pref) {
  const step = await pref('check-step');
  const call = async (name, args = {}) => outcome(bridge.invoke(name, args));
  const r = {};

  if (step === 'save') {
    r.settings = await take_settings(bridge);
    r.started = await call('start_recording');
    await wait(1500);
    r.finished = await call('finish_recording');
    r.backdrop = await call('set_background_image', { path: await pref('check-picture') });
    r.padding = await call('set_frame_style', { padding: 0.1, cornerRadius: 0, shadow: 0, shadowBlur: 0 });
    r.saved = await call('save_project_bundle', { dir: await pref('check-bundle') });
  } else if (step === 'open') {
    r.offered = await call('check_recovery');
    r.recovered = await call('recover_session');
    await bridge.emit('files://looked', r);
    const dirs = (await pref('check-bundles')).split('|');
    for (let i = 0; i < dirs.length; i++) {
      const opened = await call('open_project_bundle', { dir: dirs[i] });
      await bridge.emit(`files://bundle-${i}`, { opened, ...(opened.ok ? await look(call, `${dirs[i]}.mp4`) : {}) });
    }
  } else if (step === 'memory') {
    r.opened = await call('open_project_bundle', { dir: await pref('check-bundle') });
    r.offered = await call('check_recovery');
    r.answering = await call('recovery_storage');
  } else if (step === 'recover') {
    r.offered = await call('check_recovery');
    r.recovered = await call('recover_session');
    r.clip = await call('clip_state');
    const mp4 = await pref('check-mp4');
    r.exported = await call('export_mp4', { path: mp4, fps: 30, quality: 60, codec: 'h264', width: 640 });
  } else if (step === 'record') {
    r.offered = await call('check_recovery');
    r.started = await call('start_recording');
  }
  await bridge.emit(`files://${step}`, r);
}
