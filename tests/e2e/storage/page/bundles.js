// The bundle and recovery-storage commands as the editor's menus use them. "check-step" is "save"
// (record a take, cut it and save it as the bundle "check-bundle") or "open" (record a take, try
// the damaged bundles and the commands a recording refuses, open the saved bundle, clear the
// recovery storage). Paths come from the preferences "check-bundle", "check-damaged" (a list
// separated by "|") and "check-recovery".
import { outcome } from './check_bridge.js';
import { take_settings } from './take_settings.js';

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function run(bridge, pref) {
  const step = await pref('check-step');
  const bundle = await pref('check-bundle');
  const r = { settings: await take_settings(bridge) };
  const call = async (name, args = {}) => outcome(bridge.invoke(name, args));

  if (step === 'save') {
    r.started = await call('start_recording');
    await pause(2000);
    r.finished = await call('finish_recording');
    r.cut = await call('add_cut', { start: 0.5, end: 1.0 });
    r.clip = await call('clip_state');
    r.saved = await call('save_project_bundle', { dir: bundle });
    await bridge.emit('bundles://save', r);
    return;
  }

  // While a take is recorded.
  r.started = await call('start_recording');
  r.while_recording = {
    open: await call('open_project_bundle', { dir: bundle }),
    recover: await call('recover_session'),
    clear: await call('clear_recovery_storage'),
  };
  await pause(1500);
  r.finished = await call('finish_recording');
  r.clip_before = await call('clip_state');

  // Bundles that must leave the open take as it was.
  const recovery = await pref('check-recovery');
  r.damaged = [];
  for (const dir of (await pref('check-damaged')).split('|')) {
    r.damaged.push({ dir, opened: await call('open_project_bundle', { dir }), clip: await call('clip_state') });
  }
  r.in_recovery = {
    open: await call('open_project_bundle', { dir: recovery + '/scratch' }),
    save: await call('save_project_bundle', { dir: recovery + '/kept' }),
  };

  r.opened = await call('open_project_bundle', { dir: bundle });
  r.clip = await call('clip_state');
  r.storage_before = await call('recovery_storage');
  r.cleared = await call('clear_recovery_storage');
  r.storage_after = await call('recovery_storage');
  r.offered = await call('check_recovery');
  await bridge.emit('bundles://open', r);
}
