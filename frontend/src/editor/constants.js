// Values the controller and its installers share.

/** The pen's look before the user picks one. */
export const PEN_LOOK = Object.freeze({ marker: false, color: Object.freeze({ r: 0.95, g: 0.25, b: 0.25, a: 1 }), width: 0.006 });

/** A crop that keeps the whole frame. */
export const FULL_FRAME = Object.freeze({ x: 0, y: 0, w: 1, h: 1 });

/** The annotation lists a view works with, from a kind word of the page. */
export const LIST_OF_KIND = Object.freeze({ text: "texts", arrow: "arrows", box: "highlights", stroke: "strokes" });
