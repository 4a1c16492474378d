// Local storage that never throws: unreadable storage reads as absent, a failing write is ignored.
export function readEntry(key) {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeEntry(key, text) {
  try {
    localStorage.setItem(key, text);
    return true;
  } catch {
    return false;
  }
}

export function removeEntry(key) {
  try {
    localStorage.removeItem(key);
  } catch {
    // ignored
  }
}
