// Values the editor's domains share.

/** The colour and width a stroke takes when it is switched to the pen or to the marker. */
export const PEN_STROKE = Object.freeze({ color: Object.freeze({ r: 0.95, g: 0.25, b: 0.25, a: 1 }), width: 0.006 });
export const MARKER_STROKE = Object.freeze({ color: Object.freeze({ r: 1, g: 0.86, b: 0.18, a: 0.45 }), width: 0.024 });

/** The pen's look before the user picks one. */
export const PEN_LOOK = Object.freeze({ marker: false, ...PEN_STROKE });

/** A crop that keeps the whole frame. */
export const FULL_FRAME = Object.freeze({ x: 0, y: 0, w: 1, h: 1 });

/** The annotation lists a view works with, from a kind word of the page. */
export const LIST_OF_KIND = Object.freeze({ text: "texts", arrow: "arrows", box: "highlights", stroke: "strokes" });
