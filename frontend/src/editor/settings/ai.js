// Checks on the AI relay's address.
const LOOPBACK = /^(localhost|127(?:\.\d{1,3}){3}|\[::1\])$/i;

/** True when `address` is plain http to a host other than this machine: a key sent there travels unencrypted. */
export function exposesKey(address) {
  const text = String(address ?? "").trim();
  if (!/^http:\/\//i.test(text)) return false;
  let host;
  try {
    host = new URL(text).hostname;
  } catch {
    return true;
  }
  return !LOOPBACK.test(host);
}
