// The settings panel: five tabs, one error line, and the licence notices viewer.
import * as shell from "./shell.js";
import * as M from "./model.js";
import * as icons from "./icons.js";
import { h } from "./dom.js";
import { morphChildren } from "./morph.js";

const TABS = [
  { value: "general", tour: "tab-general", icon: icons.cog, name: "General" },
  { value: "output", tour: "tab-output", icon: icons.folder, name: "Output" },
  { value: "appearance", tour: "tab-appearance", icon: icons.palette, name: "Style" },
  { value: "privacy", tour: "tab-privacy", icon: icons.shield, name: "Legal" },
  { value: "guide", tour: "tab-guide", icon: icons.question, name: "Guide" },
];

export function createSettings(state, actions) {
  const { update } = actions;
  const el = h("div", { class: "palette settings-modal", role: "dialog", "aria-label": "Settings", hidden: true });
  let pendingFocus = null;

  const focusLater = (key) => {
    pendingFocus = key;
  };

  async function recordCall(cmd, args, after) {
    try {
      const record = await shell.invoke(cmd, args);
      update({ settingsError: "" });
      actions.applySettings(record);
      after?.();
    } catch (err) {
      update({ settingsError: String(err) });
    }
  }

  async function plainCall(cmd, args) {
    try {
      await shell.invoke(cmd, args);
    } catch (err) {
      update({ settingsError: String(err) });
    }
  }

  async function openNotices() {
    update({ noticesOpen: true, noticesFilter: "" });
    focusLater("notices-filter");
    if (state.noticesText !== null || state.noticesLoading) return;
    update({ noticesLoading: true });
    let text;
    try {
      const answer = await shell.invoke("get_third_party_notices");
      text = typeof answer === "string" ? answer : String(answer ?? "");
    } catch (err) {
      text = `Error loading notices: ${err}`;
    }
    update({ noticesText: text, noticesLoading: false });
  }

  function closeNotices() {
    update({ noticesOpen: false });
    focusLater("notices-open");
  }

  function selectTab(value) {
    update({ tab: value, confirmReset: false, confirmQuit: false });
  }

  // --- building blocks -------------------------------------------------------------

  const button = (key, text, onclick, extra = {}) =>
    h("button", { type: "button", class: extra.class ?? "btn", "data-key": key, title: extra.title, onclick }, text);

  function toggle(key, label, on, onclick) {
    return h(
      "button",
      {
        type: "button",
        class: on ? "toggle-switch on" : "toggle-switch",
        role: "switch",
        "aria-checked": String(on),
        "aria-label": label,
        "data-key": key,
        onclick,
      },
      h("span", { class: "toggle-track-on" }),
      h("span", { class: "toggle-knob" }),
    );
  }

  function card(title, description, control, extra = {}) {
    return h(
      "div",
      { class: `setting-card ${extra.class ?? ""}`.trim(), "data-tour": extra.tour },
      h("div", { class: "card-text" }, h("div", { class: "card-title", text: title }), h("div", { class: "card-desc", text: description })),
      control ? h("div", { class: "card-control" }, control) : null,
    );
  }

  function columnCard(title, description, content, buttons, extra = {}) {
    return h(
      "div",
      { class: "setting-card column-layout", "data-tour": extra.tour },
      h("div", { class: "card-title", text: title }),
      h("div", { class: "card-desc", text: description }),
      content,
      h("div", { class: "card-buttons" }, buttons),
    );
  }

  function pathBox(text, title) {
    return h("div", { class: "path-box", title }, h("bdi", { dir: "ltr", text }));
  }

  function confirmation(question, yes, onYes, onCancel, key) {
    return h(
      "div",
      { class: "confirm", "data-key": `${key}-confirm` },
      h("span", { class: "confirm-text", text: question }),
      button(`${key}-cancel`, "Cancel", onCancel),
      button(`${key}-yes`, yes, onYes, { class: "btn btn-danger" }),
    );
  }

  // --- panes -----------------------------------------------------------------------

  function generalPane(s) {
    const set = s.settings;
    return [
      card(
        "Always on Top",
        "Keep widget floating above other windows",
        toggle("always-on-top", "Always on Top", set.always_on_top, () =>
          recordCall("set_always_on_top", { enable: !state.settings.always_on_top }),
        ),
      ),
      actions.updatesCard(s),
      card(
        "Help & Support",
        "Report a problem. Opens your browser with this app's version and platform; no files are sent",
        button("support", "Contact support", () => plainCall("open_support")),
      ),
      card(
        "Reset to Defaults",
        "Restore all preferences to original settings",
        s.confirmReset
          ? confirmation(
              "Reset all settings?",
              "Reset",
              () =>
                recordCall("reset_settings", {}, () => {
                  actions.bumpIcon();
                  update({ confirmReset: false });
                  focusLater("reset-open");
                }),
              () => {
                update({ confirmReset: false });
                focusLater("reset-open");
              },
              "reset",
            )
          : button("reset-open", "Reset…", () => {
              update({ confirmReset: true });
              focusLater("reset-cancel");
            }),
      ),
      card(
        "Quit Quintavellora",
        "Close and exit the application",
        s.confirmQuit
          ? confirmation(
              "Quit Quintavellora?",
              "Quit",
              () => plainCall("quit_app"),
              () => {
                update({ confirmQuit: false });
                focusLater("quit-open");
              },
              "quit",
            )
          : button("quit-open", "Quit App", () => {
              update({ confirmQuit: true });
              focusLater("quit-cancel");
            }),
        { class: "danger-card" },
      ),
    ];
  }

  function outputPane(s) {
    const dir = s.settings.save_dir;
    return [
      columnCard(
        "Save Folder",
        "Destination for converted files",
        pathBox(dir ?? "Same directory as source file", dir ?? ""),
        [
          button("pick-dir", "Change folder…", () => recordCall("pick_save_dir", {})),
          dir ? button("reset-dir", "Reset to default", () => recordCall("reset_save_dir", {})) : null,
        ],
        { tour: "save-dir" },
      ),
      card(
        s.words.reveal_label,
        `Highlight converted file in ${s.words.file_manager}`,
        toggle("reveal", s.words.reveal_label, s.settings.open_folder_on_done, () =>
          recordCall("set_open_folder_on_done", { enable: !state.settings.open_folder_on_done }),
        ),
      ),
    ];
  }

  function stylePane(s) {
    const custom = s.settings.custom_icon;
    const thumb =
      custom && s.iconAddress
        ? h("img", { class: "icon-thumb", src: s.iconAddress, alt: "Custom Orb Icon", "data-key": `thumb:${s.iconAddress}` })
        : h("span", { class: "icon-thumb icon-thumb-default", "data-key": "thumb-default" }, icons.arrows(16));
    return [
      columnCard(
        "Orb Icon",
        "Custom circular logo/image",
        h("div", { class: "icon-preview" }, thumb, h("span", { class: "icon-state", text: custom ? "Custom icon active" : "Default arrows icon" })),
        [
          button("pick-icon", "Choose image…", () => recordCall("pick_icon", {}, () => actions.bumpIcon())),
          custom ? button("reset-icon", "Reset to default", () => recordCall("reset_icon", {}, () => actions.bumpIcon())) : null,
        ],
      ),
    ];
  }

  function legalPane(s) {
    return [
      columnCard("Third-Party Legal Notices", "Open source licenses & attributions for bundled libraries and fonts", null, [
        button("notices-open", "View in App", openNotices),
        button("notices-reveal", "Reveal Notice File", () => plainCall("reveal_third_party_notices")),
      ]),
      h(
        "div",
        { class: "privacy-badge" },
        icons.shield(16),
        h(
          "div",
          {},
          h("div", { class: "badge-title", text: "100% Local Processing" }),
          h("div", { class: "badge-desc", text: "All conversions run purely on your device. No files or personal data ever leave your computer." }),
        ),
      ),
      columnCard(
        "Local App Data Folder",
        "Where local settings and counter stats are stored",
        pathBox(s.appDataPath || "Loading path…", s.appDataPath),
        [],
      ),
    ];
  }

  function guidePane(s) {
    return [actions.guideRows(s)];
  }

  const PANES = { general: generalPane, output: outputPane, appearance: stylePane, privacy: legalPane, guide: guidePane };

  function tabRow(s) {
    const onkeydown = (event) => {
      if (event.key !== "ArrowLeft" && event.key !== "ArrowRight") return;
      event.preventDefault();
      const i = TABS.findIndex((t) => t.value === state.tab);
      const next = TABS[(i + (event.key === "ArrowRight" ? 1 : TABS.length - 1)) % TABS.length];
      selectTab(next.value);
      focusLater(`tab:${next.value}`);
    };
    return h(
      "div",
      { class: "settings-tabs", role: "tablist", onkeydown },
      TABS.map((tab) =>
        h(
          "button",
          {
            type: "button",
            class: tab.value === s.tab ? "tab-btn selected" : "tab-btn",
            role: "tab",
            "aria-selected": String(tab.value === s.tab),
            "data-tour": tab.tour,
            "data-key": `tab:${tab.value}`,
            onclick: () => selectTab(tab.value),
          },
          tab.icon(10),
          h("span", { text: tab.name }),
        ),
      ),
    );
  }

  function notices(s) {
    const filter = s.noticesFilter;
    return h(
      "div",
      { class: "notices-view", "data-key": "notices" },
      h(
        "div",
        { class: "notices-header" },
        button("notices-back", "← Back", closeNotices, { class: "btn-link" }),
        h("span", { class: "notices-title", text: "Third-Party Notices" }),
        button("notices-reveal-file", "Reveal File", () => plainCall("reveal_third_party_notices"), {
          class: "btn-link",
          title: `Reveal THIRD-PARTY-NOTICES.md in ${s.words.reveal_place}`,
        }),
      ),
      h(
        "div",
        { class: "notices-filter" },
        h("input", {
          type: "text",
          class: "notices-filter-input",
          placeholder: "Filter licenses or components…",
          "aria-label": "Filter licenses or components…",
          value: filter,
          "data-key": "notices-filter",
          oninput: (e) => update({ noticesFilter: e.target.value }),
        }),
        filter
          ? button("notices-clear", "✕", () => {
              update({ noticesFilter: "" });
              focusLater("notices-filter");
            }, { class: "notices-clear", title: "Clear filter" })
          : null,
      ),
      h(
        "div",
        { class: "notices-content", tabindex: "0", "data-key": "notices-content" },
        s.noticesLoading
          ? h("div", { class: "notices-loading", text: "Loading notices…" })
          : h("pre", { class: "notices-text", text: M.noticesShown(s.noticesText, filter) }),
      ),
      h(
        "div",
        { class: "notices-footer" },
        h("span", { class: "notices-footer-text", text: M.noticesFooter(filter) }),
        button("notices-done", "Done", closeNotices, { class: "btn-done" }),
      ),
    );
  }

  function content(s) {
    const top = s.noticesOpen
      ? [notices(s)]
      : [
          h(
            "div",
            { class: "settings-header", "data-drag-region": "", "data-key": "header" },
            h("span", { class: "settings-title", "data-drag-region": "", text: "Settings" }),
            button("close", "✕", () => actions.closeSettings(), { class: "settings-close", title: "Close settings" }),
          ),
          tabRow(s),
          h("div", { class: "settings-body", role: "tabpanel", "data-key": `pane:${s.tab}` }, PANES[s.tab](s)),
        ];
    return [
      ...top,
      s.settingsError ? h("div", { class: "settings-err", role: "alert", "data-key": "err", text: s.settingsError }) : null,
      h("div", { class: "settings-footer", "data-key": "footer" }, button("done", "Done", () => actions.closeSettings(), { class: "btn-done" })),
    ].filter(Boolean);
  }

  function render(s) {
    const open = s.view === "settings";
    if (el.hidden === open) {
      el.hidden = !open;
      if (open) el.classList.add("panel-enter");
    }
    if (!open) return;
    morphChildren(el, content(s));
    if (pendingFocus) {
      const target = el.querySelector(`[data-key="${CSS.escape(pendingFocus)}"]`);
      pendingFocus = null;
      target?.focus();
    }
  }

  function entered(view) {
    if (view !== "settings") return;
    const target = el.querySelector(state.noticesOpen ? '[data-key="notices-filter"]' : '[data-key^="tab:"][aria-selected="true"]');
    target?.focus();
  }

  el.addEventListener("animationend", () => el.classList.remove("panel-enter"));

  return { el, render, entered };
}
