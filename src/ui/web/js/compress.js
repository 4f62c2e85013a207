// The compress bar: under the orb in "choose", inside the search palette in "search".
import { h } from "./dom.js";
import { morphChildren } from "./morph.js";

export function createCompressBar(state, actions, { stageSlot, paletteSlot }) {
  const bar = h("div", { class: "limit-bar", "data-tour": "compress" });
  bar.addEventListener("click", (event) => event.stopPropagation());

  const set = (patch) => actions.update({ compress: { ...state.compress, ...patch } });

  function content(c) {
    const first = h(
      "div",
      { class: "limit-row" },
      h(
        "label",
        { class: "limit-tick" },
        h("input", { type: "checkbox", checked: c.ticked, "data-key": "tick", onchange: (e) => set({ ticked: e.target.checked }) }),
        h("span", { text: "Compress" }),
      ),
      c.ticked
        ? [
            h("input", {
              type: "range",
              class: "limit-range",
              min: 5,
              max: 100,
              step: 5,
              value: String(c.quality),
              title: "Highest quality allowed. Lower = smaller file.",
              "aria-label": "Quality",
              "data-key": "quality",
              oninput: (e) => set({ quality: Number(e.target.value) }),
            }),
            h("b", { class: "limit-value", text: `${c.quality}%` }),
          ]
        : null,
    );
    const second = c.ticked
      ? h(
          "div",
          { class: "limit-row", title: "Optional. We keep the best quality that fits this size." },
          h("span", { text: "Max size" }),
          h("input", {
            type: "number",
            class: "limit-size",
            min: 1,
            placeholder: "any",
            value: c.maxSize,
            "aria-label": "Max size",
            "data-key": "max",
            oninput: (e) => set({ maxSize: e.target.value }),
          }),
          h("span", { text: "KB" }),
        )
      : null;
    return [first, second].filter(Boolean);
  }

  function render(s) {
    const slot = s.view === "choose" ? stageSlot : s.view === "search" ? paletteSlot : null;
    if (!slot) {
      bar.remove();
      return;
    }
    if (bar.parentElement !== slot) slot.append(bar);
    morphChildren(bar, content(s.compress));
  }

  return { el: bar, render };
}
