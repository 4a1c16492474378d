// Waits for the engine and runs the steps named by the preference "check-run"; the steps send
// their answers as page events themselves.
import { bridge, outcome, engine_ready } from './check_bridge.js';

async function main() {
  await engine_ready();
  const pref = async (key) => (await outcome(bridge.invoke('get_pref', { key }))).ok;
  const { run } = await import(`./${await pref('check-run')}.js`);
  await run(bridge, pref);
}

main();
