// The pure parts of the editor's gestures and of the take store, without a page: hit testing and
// handles on the stage, moves and snaps of a shape, snapping on the timeline, records kept by id.
import { test, expectEqual } from "./support/registry.mjs";
import { hitAt, handlePoints, handleNear } from "../src/editor/stage/hits.js";
import { snapMoveGeom, movedGeom, resizedGeom } from "../src/editor/stage/shapes.js";
import { createSnapper, snapSegment, snapTargetsOf } from "../src/editor/timeline/snapping.js";
import { keepUnchanged } from "../src/editor/stores/take.js";

const range = { start: 0, end: 10 };
const scene = (anns, extra = {}) => {
  const geometry = {
    "text:1": [0.1, 0.1],
    "arrow:2": [0.2, 0.8, 0.8, 0.8],
    "stroke:3": [0.5, 0.5, 0.1, 0.1],
    "box:4": [0.3, 0.3, 0.4, 0.4],
    "box:5": [0.35, 0.35, 0.1, 0.1],
  };
  return {
    anns: { texts: [], arrows: [], strokes: [], highlights: [], ...anns },
    playhead: 1,
    tol: 0.01,
    width: 1000,
    height: 500,
    geomOf: (kind, id) => geometry[`${kind}:${id}`],
    textSize: () => ({ w: 0.2, h: 0.05 }),
    ...extra,
  };
};

test("stage hit testing: texts over arrows over strokes over boxes, the topmost first, only what shows", async () => {
  const text = { id: 1, range };
  const arrow = { id: 2, range };
  const stroke = { id: 3, range, thickness: 0.01, points: [[0.5, 0.5], [0.6, 0.6]] };
  const under = { id: 4, range };
  const over = { id: 5, range };
  const all = scene({ texts: [text], arrows: [arrow], strokes: [stroke], highlights: [under, over] });
  const cases = [
    [{ x: 0.15, y: 0.12 }, { kind: "text", id: 1 }, "inside the text's block"],
    [{ x: 0.305, y: 0.12 }, { kind: "text", id: 1 }, "within the reach of its right edge"],
    [{ x: 0.5, y: 0.812 }, { kind: "arrow", id: 2 }, "within 1.5 reaches of the arrow's line"],
    [{ x: 0.5, y: 0.82 }, null, "past that reach, over nothing"],
    [{ x: 0.55, y: 0.55 }, { kind: "stroke", id: 3 }, "on the stroke, over the box under it"],
    [{ x: 0.4, y: 0.4 }, { kind: "box", id: 5 }, "two boxes: the later one"],
    [{ x: 0.32, y: 0.68 }, { kind: "box", id: 4 }, "the earlier box where the later is not"],
    [{ x: 0.9, y: 0.1 }, null, "empty stage"],
  ];
  for (const [p, want, what] of cases) expectEqual(hitAt(p, all), want, what);
  // What does not show at the playhead is not hit: the box under is then.
  const later = scene({ highlights: [under, { ...over, range: { start: 5, end: 6 } }] });
  expectEqual(hitAt({ x: 0.4, y: 0.4 }, later), { kind: "box", id: 4 }, "a box outside its time");
  expectEqual(hitAt({ x: 0.4, y: 0.4 }, scene({ highlights: [{ ...under, range: { start: 1, end: 1 } }] })), null, "a range ends before its end");
  // A stroke's reach grows with its thickness, in the stage's pixels.
  const thick = scene({ strokes: [{ ...stroke, thickness: 0.1 }] });
  expectEqual(hitAt({ x: 0.55, y: 0.6 }, thick), { kind: "stroke", id: 3 }, "a thick stroke reaches further");
  expectEqual(hitAt({ x: 0.55, y: 0.6 }, scene({ strokes: [stroke] })), null, "a thin one does not");
});

test("stage handles: corners of boxes and texts, the two ends of an arrow, the first within reach", async () => {
  const box = handlePoints("box", [0.2, 0.2, 0.4, 0.2]);
  expectEqual(box, { nw: { x: 0.2, y: 0.2 }, ne: { x: 0.6000000000000001, y: 0.2 }, sw: { x: 0.2, y: 0.4 }, se: { x: 0.6000000000000001, y: 0.4 } }, "box corners");
  expectEqual(Object.keys(handlePoints("text", [0.1, 0.1], { w: 0.3, h: 0.05 })), ["nw", "ne", "sw", "se"], "text corners");
  expectEqual(handlePoints("text", [0.1, 0.1], { w: 0.3, h: 0.05 }).se, { x: 0.4, y: 0.15000000000000002 }, "a text's block size");
  expectEqual(handlePoints("arrow", [0.1, 0.2, 0.3, 0.4]), { from: { x: 0.1, y: 0.2 }, to: { x: 0.3, y: 0.4 } }, "arrow ends");
  expectEqual(handleNear({ x: 0.61, y: 0.41 }, box, 0.015), "se", "a corner within reach");
  expectEqual(handleNear({ x: 0.62, y: 0.42 }, box, 0.015), null, "a corner out of reach");
});

test("stage shapes: a move clamps to the stage and snaps to its edges and centre, a resize flips past the opposite edge", async () => {
  expectEqual(movedGeom("box", [0.8, 0.1, 0.3, 0.2], 0.5, -0.5), [1, 0, 0.3, 0.2], "a box's corner clamped, its size kept");
  expectEqual(movedGeom("arrow", [0.1, 0.1, 0.9, 0.9], 0.2, 0), [0.30000000000000004, 0.1, 1, 0.9], "an arrow's two ends, clamped each");
  // Within 8 px the box's centre takes the stage's centre line; further away nothing snaps.
  const near = snapMoveGeom("box", [0.296, 0.1, 0.4, 0.2], 1000, 500);
  expectEqual([near.geom[0], near.snapX, near.snapY], [0.3, 0.5, null], "the centre snaps");
  const far = snapMoveGeom("box", [0.28, 0.1, 0.4, 0.2], 1000, 500);
  expectEqual([far.geom[0], far.snapX], [0.28, null], "too far to snap");
  const arrow = snapMoveGeom("arrow", [0.004, 0.3, 0.3, 0.6], 1000, 500);
  expectEqual([arrow.geom[0], arrow.geom[2], arrow.snapX], [0, 0.296, 0], "an arrow's both ends shift with its snapped end");
  expectEqual(resizedGeom([0.2, 0.2, 0.2, 0.2], "se", { x: 0.5, y: 0.3 }), [0.2, 0.2, 0.3, 0.09999999999999998], "the se corner follows");
  expectEqual(resizedGeom([0.2, 0.2, 0.2, 0.2], "nw", { x: 0.6, y: 0.5 }), [0.4, 0.4, 0.19999999999999996, 0.09999999999999998], "past the opposite corner it flips");
});

test("timeline snapping: the lines but the dragged item's own, the nearest within 8 px, the playhead further, a line held once taken", async () => {
  const take = { duration: 20, trim: { start: 1, end: 19 }, zooms: [{ start: 2, end: 4 }], speed: [{ start: 6, end: 8 }], cuts: [{ start: 10, end: 11 }], bars: [{ kind: "box", id: 7, start: 12, end: 14 }] };
  expectEqual(snapTargetsOf(take, "z0"), [0, 20, 1, 19, 6, 8, 10, 11, 12, 14], "a zoom does not snap to itself");
  expectEqual(snapTargetsOf(take, "tS"), [0, 20, 19, 2, 4, 6, 8, 10, 11, 12, 14], "the trim's start does not snap to itself");
  expectEqual(snapTargetsOf(take, "abox7").slice(-2), [10, 11], "nor a bar");

  // 100 px a second: 8 px is 0.08 s; the playhead reaches 0.12 s; the grid is 0.25 s.
  const view = { pps: 100, lines: () => [0, 20, 6, 8], grid: 0.25, playhead: 9.3, duration: 20 };
  const snapper = createSnapper();
  expectEqual(snapper.probe([6.05], view), { offset: -0.04999999999999982, line: 6 }, "a line within reach");
  // Held: 1.5 reaches keep it, the grid's nearer line notwithstanding.
  expectEqual(snapper.probe([6.1], view).line, 6, "a taken line holds");
  expectEqual(snapper.probe([6.2], view).line, 6.25, "left behind beyond its hold: the grid's next line");
  expectEqual(snapper.probe([9.41], view).line, 9.3, "the playhead reaches further");
  snapper.drop();
  expectEqual(snapper.probe([9.2], view).line, 9.25, "the grid, nearer than the playhead");
  snapper.begin([15.13]);
  expectEqual(snapper.probe([15.1], view).line, 15.13, "a gesture's own lines");
  snapper.end();
  expectEqual(snapper.probe([15.1], view), null, "gone with the gesture");

  // A segment's snapped edge: kept off the line by its room, the plain drag stands.
  const probe = (edges) => (Math.abs(edges[0] - 6) < 0.1 ? { offset: 6 - edges[0], line: 6 } : null);
  expectEqual(snapSegment("l", { start: 5, end: 7 }, 0.95, 0.2, 0, 20, probe), { range: { start: 6, end: 7 }, line: 6 }, "the start lands on the line");
  let missed = 0;
  const held = snapSegment("l", { start: 5, end: 7 }, 0.95, 0.2, 5.98, 20, (edges) => ({ offset: 5.9 - edges[0], line: 5.9 }), () => missed++);
  expectEqual([held, missed], [{ range: { start: 5.98, end: 7 }, line: null }, 1], "the room keeps it off");
});

test("take store: an answer's records equal to the old ones under their ids stay the old objects, in a new list", async () => {
  const a = { id: 1, rect: { x: 0.1 } };
  const b = { id: 2, rect: { x: 0.2 } };
  const old = [a, b];
  const next = keepUnchanged(old, [{ id: 2, rect: { x: 0.2 } }, { id: 1, rect: { x: 0.5 } }, { id: 3, rect: { x: 0 } }]);
  expectEqual(next, [{ id: 2, rect: { x: 0.2 } }, { id: 1, rect: { x: 0.5 } }, { id: 3, rect: { x: 0 } }], "the answer's order and values");
  expectEqual([next[0] === b, next[1] === a, next !== old, old[0].rect.x], [true, false, true, 0.1], "the unchanged record kept, the changed one new, the old list as it was");
});
