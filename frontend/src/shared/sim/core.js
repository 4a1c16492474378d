// Placeholder replaced below
export const simulatedCore = { onProgress: () => () => {} };
export async function simulateCommand(name) {
  if (name === "preview_port") return { port: 0, token: "mock" };
  if (name === "engine_health") return { gpu: true };
  if (name === "check_recovery") return 8.4;
  console.warn(`mock: unknown command ${name}`);
  throw new Error(`mock: unknown command ${name}`);
}
