// The search palette ("Convert to…"): every target of the file, filtered as one types.
import * as M from "./model.js";
import { h } from "./dom.js";
import { morphChildren } from "./morph.js";

export function createPalette(state, actions) {
  const input = h("input", {
    type: "text",
    class: "palette-input",
    placeholder: "Convert to…",
    "aria-label": "Convert to…",
    autocomplete: "off",
    spellcheck: "false",
  });
  const list = h("div", { class: "palette-list", role: "listbox", "aria-label": "Formats" });
  const compressSlot = h("div", { class: "palette-compress" });
  const back = h("button", { type: "button", class: "palette-back", text: "Back" });
  const el = h("div", { class: "palette search-palette", hidden: true }, input, list, compressSlot, back);

  input.addEventListener("input", () => actions.update({ searchText: input.value }));
  input.addEventListener("keydown", (event) => {
    if (event.key !== "Enter") return;
    event.preventDefault();
    const first = M.firstAvailable(M.filterTargets(state.targets, state.searchText));
    if (first) actions.convert(first);
  });
  back.addEventListener("click", () => actions.update({ view: "choose" }));

  function rows(s) {
    const filtered = M.filterTargets(s.targets, s.searchText);
    if (filtered.length === 0) return [h("div", { class: "palette-row off", "data-key": "none", text: "No match" })];
    return filtered.map((target) =>
      h(
        "button",
        {
          type: "button",
          class: target.available ? "palette-row" : "palette-row off",
          "data-key": `${target.category}:${target.ext}`,
          "data-ext": target.ext,
          "aria-disabled": target.available ? null : "true",
          onclick: () => actions.convert(target),
        },
        h("span", { class: "row-label", text: target.label }),
        h("span", { class: "row-note", text: M.rowNote(target) }),
      ),
    );
  }

  function render(s) {
    const open = s.view === "search";
    if (el.hidden === open) {
      el.hidden = !open;
      if (open) el.classList.add("panel-enter");
    }
    if (!open) return;
    if (input.value !== s.searchText) input.value = s.searchText;
    morphChildren(list, rows(s));
  }

  function entered(view) {
    if (view === "search") input.focus();
  }

  el.addEventListener("animationend", () => el.classList.remove("panel-enter"));

  return { el, render, entered, compressSlot };
}
