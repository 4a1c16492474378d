// What every check page needs of the program's bridge: answers as {ok} or {error}, and a wait until
// the engine has started.
export const bridge = window.__TARNO__;

export async function outcome(promise) {
  try {
    return { ok: await promise };
  } catch (e) {
    return { error: e };
  }
}

export async function engine_ready() {
  for (let attempt = 0; attempt < 200; attempt++) {
    const r = await outcome(bridge.invoke('engine_health'));
    if (r.error !== 'engine-starting') return r;
    await new Promise((resolve) => setTimeout(resolve, 150));
  }
  return { error: 'engine-starting' };
}
