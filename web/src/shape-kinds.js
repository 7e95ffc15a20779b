// Which look shapes the 3D view draws and which the page writes as HTML over it: read by
// both, so that the page's words need none of the view's code.

// Shapes that are not part of the 3D view: the page draws them as HTML, or not at all.
export const NOT_IN_VIEW = new Set(['camera', 'panel', 'label', 'button', 'overlay', 'title', 'bubble']);
// Shapes whose text the view itself writes on them (a clock's time on its face).
export const WRITTEN_IN_VIEW = new Set(['clock']);
// Shapes whose label is written beside them in the view (signs and boards carry theirs).
export const LABELLED = new Set(['door']);
