// The page's drawings, built as SVG elements.
import { svg } from "./dom.js";

function icon(size, children, extra = {}) {
  return svg(
    "svg",
    {
      viewBox: "0 0 24 24",
      width: size,
      height: size,
      fill: "none",
      stroke: "currentColor",
      "stroke-linecap": "round",
      "stroke-linejoin": "round",
      "aria-hidden": "true",
      focusable: "false",
      ...extra,
    },
    children,
  );
}

export function arrows(size = 38, cls = "") {
  return icon(size, [svg("path", { d: "M7.5 21L3 16.5m0 0L7.5 12M3 16.5h13.5m0-9L21 12m0 0l-4.5 4.5M21 12H7.5" })], {
    "stroke-width": 2.2,
    class: `icon-arrows ${cls}`.trim(),
  });
}

export function check(size = 38) {
  return icon(size, [svg("polyline", { points: "20 6 9 17 4 12" })], {
    stroke: "#4ade80",
    "stroke-width": 2.5,
    class: "icon-check",
  });
}

export function alert(size = 38) {
  return icon(
    size,
    [svg("circle", { cx: 12, cy: 12, r: 10 }), svg("line", { x1: 12, y1: 8, x2: 12, y2: 12 }), svg("line", { x1: 12, y1: 16, x2: 12.01, y2: 16 })],
    { stroke: "#fb7185", "stroke-width": 2.3, class: "icon-alert" },
  );
}

export function cross(size = 15, width = 2.5) {
  return icon(size, [svg("line", { x1: 18, y1: 6, x2: 6, y2: 18 }), svg("line", { x1: 6, y1: 6, x2: 18, y2: 18 })], {
    "stroke-width": width,
  });
}

export function cog(size = 16) {
  return icon(
    size,
    [
      svg("circle", { cx: 12, cy: 12, r: 3 }),
      svg("path", {
        d: "M19.4 15a1.65 1.65 0 0 0 .33 1.82l.06.06a2 2 0 1 1-2.83 2.83l-.06-.06a1.65 1.65 0 0 0-1.82-.33 1.65 1.65 0 0 0-1 1.51V21a2 2 0 1 1-4 0v-.09a1.65 1.65 0 0 0-1.08-1.51 1.65 1.65 0 0 0-1.82.33l-.06.06a2 2 0 1 1-2.83-2.83l.06-.06a1.65 1.65 0 0 0 .33-1.82 1.65 1.65 0 0 0-1.51-1H3a2 2 0 1 1 0-4h.09a1.65 1.65 0 0 0 1.51-1.08 1.65 1.65 0 0 0-.33-1.82l-.06-.06a2 2 0 1 1 2.83-2.83l.06.06a1.65 1.65 0 0 0 1.82.33H9a1.65 1.65 0 0 0 1-1.51V3a2 2 0 1 1 4 0v.09a1.65 1.65 0 0 0 1 1.51 1.65 1.65 0 0 0 1.82-.33l.06-.06a2 2 0 1 1 2.83 2.83l-.06.06a1.65 1.65 0 0 0-.33 1.82V9c.26.6.84 1 1.51 1H21a2 2 0 1 1 0 4h-.09c-.67 0-1.25.4-1.51 1z",
      }),
    ],
    { "stroke-width": 2 },
  );
}

export function folder(size = 10) {
  return icon(size, [svg("path", { d: "M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z" })], {
    "stroke-width": 2,
  });
}

export function palette(size = 10) {
  return icon(
    size,
    [
      svg("path", { d: "M12 3a9 9 0 1 0 0 18c1.1 0 1.7-.9 1.3-1.9-.4-1 .3-2.1 1.4-2.1H17a4 4 0 0 0 4-4c0-5.5-4-10-9-10z" }),
      svg("circle", { cx: 7.5, cy: 11, r: 1 }),
      svg("circle", { cx: 10, cy: 7, r: 1 }),
      svg("circle", { cx: 15, cy: 7.5, r: 1 }),
    ],
    { "stroke-width": 2 },
  );
}

export function shield(size = 10) {
  return icon(size, [svg("path", { d: "M12 22s8-4 8-10V5l-8-3-8 3v7c0 6 8 10 8 10z" })], { "stroke-width": 2 });
}

export function question(size = 10) {
  return icon(
    size,
    [svg("circle", { cx: 12, cy: 12, r: 10 }), svg("path", { d: "M9.1 9a3 3 0 0 1 5.8 1c0 2-3 3-3 3" }), svg("line", { x1: 12, y1: 17, x2: 12.01, y2: 17 })],
    { "stroke-width": 2 },
  );
}

// A sheet of paper with a folded corner and three text lines.
export function sheet() {
  return svg(
    "svg",
    { viewBox: "0 0 46 52", width: 46, height: 52, class: "badge-sheet", "aria-hidden": "true", focusable: "false" },
    svg("path", { d: "M7 7h22l10 10v28a2 2 0 0 1-2 2H9a2 2 0 0 1-2-2V9a2 2 0 0 1 2-2z", fill: "#ffffff" }),
    svg("path", { d: "M29 7v8a2 2 0 0 0 2 2h8z", fill: "#d1d5db" }),
    svg("rect", { x: 13, y: 22, width: 18, height: 2.4, rx: 1.2, fill: "#9ca3af" }),
    svg("rect", { x: 13, y: 28, width: 20, height: 2.4, rx: 1.2, fill: "#9ca3af" }),
    svg("rect", { x: 13, y: 34, width: 14, height: 2.4, rx: 1.2, fill: "#9ca3af" }),
  );
}
