// Snapping on the timeline, with no page behind it: the lines an edge may snap to, the nearest line
// for a dragged edge with its hold once taken, and a segment drag that lands on a line. Times are
// source seconds; reaches are in pixels of the timeline at `pps` pixels a second.

export const SNAP_PX = 8;
/** A line once taken holds the edge until it is this many reaches away. */
export const SNAP_STICKY = 1.5;
/** The playhead reaches this many times as far as the other lines. */
export const SNAP_PLAYHEAD = 1.5;

export function snapGrid(pps) {
  if (!(pps > 0)) return 1;
  return [0.25, 0.5, 1, 5].find((g) => g * pps >= SNAP_PX) ?? 5;
}

/** A segment's range after a drag of dt in `mode` ("move", "l", "r"), kept in [lo, hi] and at least `minimum` long. */
export function clampSegDrag(mode, orig, dt, minimum, lo, hi) {
  if (mode === "move") {
    const length = orig.end - orig.start;
    const start = Math.min(Math.max(lo, orig.start + dt), hi - length);
    return { start, end: start + length };
  }
  if (mode === "l") return { start: Math.min(Math.max(lo, orig.start + dt), orig.end - minimum), end: orig.end };
  return { start: orig.start, end: Math.max(Math.min(hi, orig.end + dt), orig.start + minimum) };
}

/**
 * The lines an edge may snap to, but those of the item `key` names ("z0", "s1", "c2", "tS", "tE",
 * "a" + kind + id): the take's ends, the trim's, every zoom, speed region and cut, and every
 * annotation bar ({start, end}).
 */
export function snapTargetsOf({ duration, trim, zooms, speed, cuts, bars }, key) {
  const list = [0, duration];
  if (trim) {
    if (key !== "tS") list.push(trim.start);
    if (key !== "tE") list.push(trim.end);
  }
  const add = (prefix, items) => items.forEach((item, i) => prefix + i !== key && list.push(item.start, item.end));
  add("z", zooms);
  add("s", speed);
  add("c", cuts);
  for (const bar of bars) if (`a${bar.kind}${bar.id}` !== key) list.push(bar.start, bar.end);
  return list;
}

/**
 * The snapping of one gesture at a time. `begin(lines)` fixes the lines for the gesture, `end()`
 * forgets them; `probe(probes, view)` answers the nearest line for any of the probe times as
 * {offset, line}, or null, where `view` is {pps, lines() (when no gesture fixed them), grid,
 * playhead, duration}. A line once found holds until the edges leave its sticky reach.
 */
export function createSnapper() {
  let fixed = null;
  let sticky = null;
  return {
    begin(lines) {
      fixed = lines;
      sticky = null;
    },
    end() {
      fixed = null;
      sticky = null;
    },
    drop() {
      sticky = null;
    },
    probe(probes, { pps, lines, grid, playhead, duration }) {
      const tolerance = SNAP_PX / pps;
      if (sticky !== null) {
        let near = null;
        for (const p of probes) {
          const d = Math.abs(sticky - p);
          if (d <= SNAP_STICKY * tolerance && (near === null || d < near.d)) near = { d, p };
        }
        if (near) return { offset: sticky - near.p, line: sticky };
        sticky = null;
      }
      const targets = fixed ?? lines();
      let best = null;
      const consider = (line, p, limit) => {
        const d = Math.abs(line - p);
        if (d <= limit && (best === null || d < best.d)) best = { d, line, p };
      };
      for (const p of probes) {
        consider(playhead, p, SNAP_PLAYHEAD * tolerance);
        for (const line of targets) consider(line, p, tolerance);
        const g = Math.round(p / grid) * grid;
        if (g >= 0 && g <= duration) consider(g, p, tolerance);
      }
      if (!best) return null;
      sticky = best.line;
      return { offset: best.line - best.p, line: best.line };
    },
  };
}

/**
 * A segment dragged by dt in `mode` ("move", "l", "r") inside [lo, hi] and at least `minimum`
 * long, its moving edges snapped by `probe(edges)` ({offset, line} or null): {range, line}, where
 * `line` is the line an edge landed on, or null. `onMissed` runs when the room or the minimum
 * length kept the edge off the line it was drawn to.
 */
export function snapSegment(mode, orig, dt, minimum, lo, hi, probe, onMissed) {
  const edges = (r) => (mode === "move" ? [r.start, r.end] : mode === "l" ? [r.start] : [r.end]);
  const plain = clampSegDrag(mode, orig, dt, minimum, lo, hi);
  const hit = probe(edges(plain));
  if (!hit) return { range: plain, line: null };
  const snapped = clampSegDrag(mode, orig, dt + hit.offset, minimum, lo, hi);
  if (edges(snapped).some((t) => Math.abs(t - hit.line) <= 1e-4)) return { range: snapped, line: hit.line };
  onMissed?.();
  return { range: plain, line: null };
}
