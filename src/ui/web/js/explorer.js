// The tool explorer: every source type the program accepts, what it becomes, and a search.
import { h } from "./dom.js";
import { morphChildren } from "./morph.js";

const DISPLAY_NAMES = {
  png: "PNG image",
  jpg: "JPG image",
  gif: "GIF image",
  bmp: "BMP image",
  ico: "ICO icon",
  tiff: "TIFF image",
  webp: "WebP image",
  xlsx: "Excel workbook (.xlsx)",
  xlsm: "Excel macro workbook (.xlsm)",
  xls: "Excel 97-2003 (.xls)",
  xlsb: "Excel binary (.xlsb)",
  ods: "OpenDocument sheet (.ods)",
  csv: "CSV table",
  json: "JSON data",
  txt: "Plain text",
  md: "Markdown",
  log: "Log file",
  docx: "Word document",
  pptx: "PowerPoint deck",
  pdf: "PDF document",
};

const ALIASES = { jpg: ["jpeg"], tiff: ["tif"] };

const XLSX_NOTE = "PDF is available for .xlsx and .xlsm workbooks.";
const NOTES = {
  pdf: ['Image outputs marked "(pages)" export the pages of the PDF as pictures.'],
  docx: ['"Excel (tables)" pulls the tables out of the document into a workbook.'],
  xlsx: [XLSX_NOTE],
  xlsm: [XLSX_NOTE],
  csv: ["Opens as a table; Excel output gives you a real workbook."],
  txt: ["Excel and CSV treat the text as table data."],
};

export const COMPRESS_NOTE =
  'Compress keeps the same format and makes the file smaller. Turn on "Compress" under the format buttons to pick a quality (and an optional max size in KB).';

const own = (table, key) => (Object.hasOwn(table, key) ? table[key] : undefined);

function joinLabels(labels) {
  if (labels.length < 2) return labels.join("");
  return `${labels.slice(0, -1).join(", ")} or ${labels[labels.length - 1]}`;
}

export function groupSummary(group) {
  if (group.outputs.length > 0) return `Turns a ${group.title} into ${joinLabels(group.outputs.map((o) => o.label))}.`;
  if (group.canCompress) return `Makes a ${group.title} smaller.`;
  return `No conversions are available for ${group.title}.`;
}

export function toGroup(entry) {
  const input = String(entry?.input ?? "");
  const targets = Array.isArray(entry?.outputs) ? entry.outputs.filter((t) => t && t.available === true) : [];
  const group = {
    input,
    title: own(DISPLAY_NAMES, input) ?? `.${input} file`,
    accepts: [`.${input}`, ...(own(ALIASES, input) ?? []).map((a) => `.${a}`)],
    outputs: targets.filter((t) => t.category !== "compress").map((t) => ({ ext: String(t.ext), label: String(t.label) })),
    canCompress: targets.some((t) => t.category === "compress"),
  };
  group.summary = groupSummary(group);
  group.notes = [...(own(NOTES, input) ?? []), ...(group.canCompress ? [COMPRESS_NOTE] : [])];
  return group;
}

export function toGroups(answer) {
  return Array.isArray(answer) ? answer.map(toGroup) : [];
}

export function explorerQuery(text) {
  const q = String(text ?? "").trim().toLowerCase();
  return q.startsWith(".") ? q.slice(1) : q;
}

export function groupPasses(group, query) {
  if (query === "") return true;
  return (
    group.title.toLowerCase().includes(query) ||
    group.accepts.some((a) => a.includes(query)) ||
    group.outputs.some((o) => o.label.toLowerCase().includes(query) || o.ext.includes(query)) ||
    (group.canCompress && "compress".includes(query))
  );
}

export function filterGroups(groups, text) {
  const query = explorerQuery(text);
  return (groups ?? []).filter((g) => groupPasses(g, query));
}

export function outputsLine(group) {
  return group.outputs.map((o) => o.label).join(" · ") + (group.canCompress ? " · Compress" : "");
}

export function detailGroup(groups, text, input) {
  if (input === null || input === undefined) return null;
  return filterGroups(groups, text).find((g) => g.input === input) ?? (groups ?? []).find((g) => g.input === input) ?? null;
}

// `actions`: update, closeOverlay, browse.
export function createExplorer(state, actions) {
  const { update } = actions;
  const el = h("div", { class: "explorer", role: "dialog", "aria-labelledby": "explorer-heading", hidden: true });
  let wasOpen = false;
  let focusNext = null;

  function header(title, key) {
    return h(
      "div",
      { class: "explorer-header", "data-key": "header" },
      h("h2", { class: "explorer-heading", id: "explorer-heading", "data-key": key, text: title }),
      h("button", {
        type: "button",
        class: "explorer-close",
        "data-key": "close",
        "aria-label": "Close tool explorer",
        title: "Close (Esc)",
        text: "✕",
        onclick: () => actions.closeOverlay(),
      }),
    );
  }

  function listRows(s) {
    const rows = [];
    if (s.groupsError) rows.push(h("div", { class: "explorer-line", "data-key": "error", role: "status", text: "The tool list is unavailable right now." }));
    if (!s.groups) {
      if (!s.groupsError) rows.push(h("div", { class: "explorer-line", "data-key": "loading", text: "Loading…" }));
      return rows;
    }
    const passing = filterGroups(s.groups, s.explorerSearch);
    if (passing.length === 0) {
      rows.push(h("div", { class: "explorer-line", "data-key": "none", text: `No tool matches “${s.explorerSearch}”.` }));
    }
    for (const group of passing) {
      rows.push(
        h(
          "button",
          {
            type: "button",
            class: "explorer-row",
            "data-key": `group:${group.input}`,
            "data-input": group.input,
            onclick: () => {
              update({ explorerDetail: group.input });
              focusNext = "back";
            },
          },
          h("span", { class: "explorer-row-title", text: group.title }),
          h("span", { class: "explorer-row-outputs", text: outputsLine(group) }),
        ),
      );
    }
    return rows;
  }

  function listFace(s) {
    return [
      header("All conversion tools", "heading-list"),
      h("input", {
        type: "text",
        class: "explorer-search",
        "data-key": "search",
        placeholder: "Search by file type or format (e.g. pdf, word)…",
        "aria-label": "Search conversion tools",
        autocomplete: "off",
        spellcheck: "false",
        value: s.explorerSearch,
        oninput: (e) => update({ explorerSearch: e.target.value }),
      }),
      h("div", { class: "explorer-list", "data-key": "list" }, listRows(s)),
    ];
  }

  function detailFace(s, group) {
    const chips = [
      ...group.outputs.map((o) => h("span", { class: "chip", text: o.label })),
      group.canCompress ? h("span", { class: "chip chip-compress", text: "Compress" }) : null,
    ];
    return [
      header(group.title, `heading:${group.input}`),
      h(
        "div",
        { class: "explorer-detail", "data-key": `detail:${group.input}` },
        h("button", {
          type: "button",
          class: "btn-link explorer-back",
          "data-key": "back",
          text: "← All tools",
          onclick: () => {
            update({ explorerDetail: null });
            focusNext = `group:${group.input}`;
          },
        }),
        h("p", { class: "explorer-summary", text: group.summary }),
        h(
          "dl",
          { class: "explorer-facts" },
          h("dt", { text: "Accepts" }),
          h("dd", { "data-key": "accepts", text: group.accepts.join(", ") }),
          h("dt", { text: "Converts to" }),
          h("dd", { class: "chips", "data-key": "chips" }, chips),
          h("dt", { text: "How to use" }),
          h("dd", { text: `Drop a ${group.accepts[0]} file on the orb (or click the orb to browse), then click the format you want.` }),
        ),
        group.notes.length > 0 ? h("ul", { class: "explorer-notes" }, group.notes.map((n) => h("li", { text: n }))) : null,
        h("button", {
          type: "button",
          class: "btn tour-action",
          "data-key": "try",
          text: "Try it: choose a file…",
          onclick: () => {
            actions.closeOverlay();
            actions.browse();
          },
        }),
      ),
    ];
  }

  function render(s) {
    const open = s.overlay === "explorer";
    if (open !== wasOpen) {
      wasOpen = open;
      if (open) {
        el.hidden = false;
        el.classList.remove("leaving");
        el.classList.add("card-enter");
        focusNext = "search";
      } else {
        el.classList.remove("card-enter");
        el.classList.add("leaving");
        el.inert = true;
        const done = () => {
          if (!wasOpen) el.hidden = true;
          el.classList.remove("leaving");
        };
        if (getComputedStyle(el).animationName === "none") done();
        else {
          el.addEventListener("animationend", done, { once: true });
          setTimeout(done, 1000);
        }
      }
    }
    if (!open) return;
    el.inert = false;
    const group = detailGroup(s.groups, s.explorerSearch, s.explorerDetail);
    morphChildren(el, group ? detailFace(s, group) : listFace(s));
    if (focusNext) {
      const target = el.querySelector(`[data-key="${CSS.escape(focusNext)}"]`);
      focusNext = null;
      target?.focus({ preventScroll: false });
    }
  }

  el.addEventListener("animationend", (event) => {
    if (event.target === el) el.classList.remove("card-enter");
  });

  // Escape: from the detail back to the list, from the list out.
  function escape() {
    if (state.explorerDetail !== null) {
      focusNext = `group:${state.explorerDetail}`;
      update({ explorerDetail: null });
    } else actions.closeOverlay();
  }

  return { el, render, escape };
}

// Opening: a fresh search and no detail; the catalogue is fetched until it has come once.
export function createCatalogue(state, { update, invoke }) {
  let loading = null;
  return function open() {
    update({ overlay: "explorer", explorerSearch: "", explorerDetail: null });
    if (state.groups || loading) return;
    loading = invoke("list_conversions").then(
      (answer) => {
        loading = null;
        if (Array.isArray(answer)) update({ groups: toGroups(answer) });
        else update({ groupsError: true });
      },
      () => {
        loading = null;
        update({ groupsError: true });
      },
    );
  };
}
