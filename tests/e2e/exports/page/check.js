// Waits for the engine, runs the exports named by the preference "check-run" as the editor's pages
// ask for them, shows every answer and sends them all as the event "<run>://check".
import { bridge, outcome, engine_ready } from './check_bridge.js';

async function main() {
  const steps = [['engine', await engine_ready()]];
  const name = (await outcome(bridge.invoke('get_pref', { key: 'check-run' }))).ok;
  const dir = (await outcome(bridge.invoke('get_pref', { key: 'check-export-dir' }))).ok;
  const { run } = await import(`./${name}.js`);
  await run(bridge, dir, (label, value) => steps.push([label, value]));

  const list = document.getElementById('steps');
  list.textContent = '';
  for (const [label, value] of steps) {
    const li = document.createElement('li');
    li.textContent = label + ': ' + JSON.stringify(value);
    list.appendChild(li);
  }
  await bridge.emit(`${name}://check`, steps);
}

main();
