// Checks of the page bridge: command answers, the not-found answer, a plug-in call, a refused plug-in
// call and an event round trip. The results are shown and sent as the event "shell://selftest".
const bridge = window.__TARNO__;
const results = {};
// What each check must answer.
const expected = {
  engine_start: (r) => 'ok' in r && typeof r.ok.gpu === 'boolean',
  engine_command: (r) => r.error === '#no-recording',
  argument_error: (r) => typeof r.error === 'string' && r.error.startsWith('invalid args `id`'),
  bytes_payload: (r) => typeof r.error === 'string' && r.error.includes('used a bytes payload'),
  unknown_command: (r) => r.error === 'Command no_such_command not found',
  app_version: (r) => r.ok === '1.3.1',
  refused_plugin: (r) => typeof r.error === 'string' && r.error.includes('not allowed'),
  update_check: (r) => r.ok === null,
  update_install: (r) => r.error === 'no update endpoint is configured',
  event: (r) => r.ok && r.ok.n === 7,
  clipboard: (r) => 'ok' in r && r.ok === null,
  mistyped_framework_call: (r) => typeof r.error === 'string' && r.error.startsWith('invalid args `event`'),
  too_deep: (r) => r.error === 'malformed call',
  still_answering: (r) => r.ok === '1.3.1',
};

async function outcome(promise) {
  try {
    return { ok: await promise };
  } catch (e) {
    return { error: e };
  }
}

// Waits as the front end does while the engine starts.
async function engine_health() {
  for (let attempt = 0; attempt < 200; attempt++) {
    const r = await outcome(bridge.invoke('engine_health'));
    if (r.error !== 'engine-starting') return r;
    await new Promise((resolve) => setTimeout(resolve, 150));
  }
  return { error: 'engine-starting' };
}

async function check() {
  results.engine_start = await engine_health();
  results.engine_command = await outcome(bridge.invoke('add_box', { x: 0.1, y: 0.1, w: 0.2, h: 0.2, t: 1 }));
  results.argument_error = await outcome(bridge.invoke('delete_caption', { id: -1 }));
  // Raw bytes in place of the named arguments: no keyed read can take them.
  results.bytes_payload = await outcome(bridge.invoke('delete_caption', new Uint8Array([1, 2, 3])));
  results.unknown_command = await outcome(bridge.invoke('no_such_command', {}));
  results.app_version = await outcome(bridge.invoke('plugin:app|version'));
  results.refused_plugin = await outcome(bridge.invoke('plugin:fs|read_file', { path: '/etc/hostname' }));
  // This build has no update endpoint: the check offers nothing and an install is refused.
  results.update_check = await outcome(bridge.invoke('plugin:updater|check', {}));
  results.update_install = await outcome(bridge.invoke('plugin:updater|download_and_install', {}));
  // A file drop on the clipboard; the path's blank, newline and non-ASCII letter must be encoded.
  results.clipboard = await outcome(bridge.invoke('copy_export_to_clipboard', { path: '/tmp/tarno take \u00fc\n%.mp4' }));
  // Nothing a page sends ends the program: a mistyped framework argument and a message nested too
  // deeply are answered with an error, and calls go on being answered.
  results.mistyped_framework_call = await outcome(bridge.invoke('plugin:event|listen', { event: 5 }));
  let deep = [];
  for (let i = 0; i < 100; i++) deep = [deep];
  results.too_deep = await outcome(bridge.invoke('add_box', { x: deep }));
  results.still_answering = await outcome(bridge.invoke('plugin:app|version'));
  results.event = await new Promise((resolve) => {
    const timer = setTimeout(() => resolve({ error: 'no event within 3 s' }), 3000);
    bridge.listen('shell://ping', (e) => {
      clearTimeout(timer);
      resolve({ ok: e.payload });
    }).then(() => bridge.emit('shell://ping', { n: 7 }), (e) => resolve({ error: e }));
  });
  const list = document.getElementById('checks');
  list.textContent = '';
  for (const [name, value] of Object.entries(results)) {
    const li = document.createElement('li');
    const pass = expected[name](value);
    li.className = pass ? 'pass' : 'fail';
    li.textContent = (pass ? 'as expected  ' : 'WRONG  ') + name + ': ' + JSON.stringify(value);
    list.appendChild(li);
  }
  await bridge.emit('shell://selftest', results);
  // Pages outside the app scheme never load in a window: this navigation is refused.
  location.assign('https://example.invalid/');
}

if (bridge) {
  check();
} else {
  document.getElementById('checks').textContent = 'page bridge missing';
}
