// The settings panel against the real settings store: what the controls write to
// "settings.json", the error line, and the notices viewer.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { browserSuite, drop, openPage, pngBytes, screenshot, viewIs, waitFor, writeFile, openSettingsPanel } from "./harness.mjs";


function settingsFile(server) {
  const file = path.join(server.appData, "settings.json");
  return fs.existsSync(file) ? JSON.parse(fs.readFileSync(file, "utf8")) : null;
}

async function fileSays(server, key, value) {
  await waitFor(() => settingsFile(server)?.[key] === value, `settings.json ${key} = ${JSON.stringify(value)}`);
}

const tab = (page, name) => page.click(`.tab-btn:has-text("${name}")`);

describe("settings panel", () => {
  const suite = browserSuite("qv-ui-settings-");

  test("the switches and the folder change settings.json, and Reset restores the defaults", async () => {
    const page = await openPage(suite.browser, suite.server);
    await openSettingsPanel(page);
    assert.equal(await page.evaluate(() => document.activeElement.dataset.tour), "tab-general");
    await screenshot(page, "settings");

    const onTop = '[data-key="always-on-top"]';
    assert.equal(await page.getAttribute(onTop, "aria-checked"), "true");
    await page.click(onTop);
    await fileSays(suite.server, "always_on_top", false);
    await page.waitForSelector(`${onTop}[aria-checked="false"]`);
    // The switch keeps the focus through the redraw.
    assert.equal(await page.evaluate(() => document.activeElement.dataset.key), "always-on-top");
    await page.keyboard.press("Space");
    await fileSays(suite.server, "always_on_top", true);

    await tab(page, "Output");
    assert.equal(await page.textContent(".path-box"), "Same directory as source file");
    const output = await page.textContent(".settings-body");
    assert.match(output, /Show in file manager.*Highlight converted file in your file manager/);
    assert.doesNotMatch(output, /Explorer|Windows/);
    assert.equal(await page.$$eval('[data-key="reset-dir"]', (n) => n.length), 0);
    await page.click('[data-key="reveal"]');
    await fileSays(suite.server, "open_folder_on_done", true);

    const folder = path.join(suite.work, "a-rather-long-folder-name-for-the-output-of-conversions", "deeper", "still-deeper");
    fs.mkdirSync(folder, { recursive: true });
    await suite.server.post("/__qv/test/dialog", { folder });
    await page.click('[data-key="pick-dir"]');
    await fileSays(suite.server, "save_dir", folder);
    await page.waitForFunction((f) => document.querySelector(".path-box").textContent === f, folder);
    assert.equal(await page.getAttribute(".path-box", "title"), folder);
    // A long folder is cut at its start, so its end stays in view.
    const box = await page.$eval(".path-box", (b) => ({ direction: getComputedStyle(b).direction, overflow: b.scrollWidth > b.clientWidth }));
    assert.deepEqual(box, { direction: "rtl", overflow: true });
    await page.click('[data-key="reset-dir"]');
    await fileSays(suite.server, "save_dir", null);

    // The tab survives closing and reopening.
    await page.click(".btn-done");
    await viewIs(page, "idle");
    await openSettingsPanel(page);
    assert.equal(await page.getAttribute('.tab-btn[aria-selected="true"]', "data-tour"), "tab-output");

    await tab(page, "General");
    await page.click('[data-key="always-on-top"]');
    await fileSays(suite.server, "always_on_top", false);
    await page.click('[data-key="reset-open"]');
    assert.equal(await page.textContent(".confirm-text"), "Reset all settings?");
    await page.click('[data-key="reset-yes"]');
    await fileSays(suite.server, "always_on_top", true);
    assert.deepEqual(settingsFile(suite.server), { save_dir: null, custom_icon: false, always_on_top: true, open_folder_on_done: false });
    await page.waitForSelector('[data-key="reset-open"]');
    await suite.server.post("/__qv/test/dialog", { folder: null });
    await page.close();
  });

  test("a custom icon shows on the orb and in the Style tab", async () => {
    const page = await openPage(suite.browser, suite.server);
    await suite.server.post("/__qv/test/dialog", { image: writeFile(suite.work, "logo.png", pngBytes(32, 32)) });
    await openSettingsPanel(page);
    await tab(page, "Style");
    assert.equal(await page.textContent(".icon-state"), "Default arrows icon");
    await page.click('[data-key="pick-icon"]');
    await fileSays(suite.server, "custom_icon", true);
    await page.waitForFunction(() => document.querySelector(".icon-state").textContent === "Custom icon active");
    await page.waitForFunction(() => document.querySelector("img.icon-thumb")?.complete && document.querySelector("img.icon-thumb").naturalWidth > 0);
    assert.match(await page.getAttribute("img.icon-thumb", "src"), /^\/__qv\/icon\?v=\d+$/);
    assert.equal(await page.getAttribute("img.icon-thumb", "alt"), "Custom Orb Icon");
    await page.click(".btn-done");
    await viewIs(page, "idle");
    await page.waitForFunction(() => document.querySelector(".orb-face img.orb-image")?.naturalWidth > 0);

    await openSettingsPanel(page);
    await page.click('[data-key="reset-icon"]');
    await fileSays(suite.server, "custom_icon", false);
    await page.waitForFunction(() => document.querySelector(".icon-state").textContent === "Default arrows icon");
    assert.equal(await page.$$eval('[data-key="reset-icon"]', (n) => n.length), 0);
    await suite.server.post("/__qv/test/dialog", { image: null });
    await page.click(".settings-close");
    await viewIs(page, "idle");
    assert.equal(await page.$$eval(".orb-face img", (n) => n.length), 0);
    await page.close();
  });

  test("a failed save shows its message in the error line and leaves the switch", async () => {
    const page = await openPage(suite.browser, suite.server);
    await openSettingsPanel(page);
    await tab(page, "General");
    // A folder where the file should be makes every save fail.
    const file = path.join(suite.server.appData, "settings.json");
    fs.rmSync(file, { force: true });
    fs.mkdirSync(file);
    try {
      const direct = await suite.server.invoke("set_always_on_top", { enable: false });
      assert.equal(direct.ok, false);
      await page.click('[data-key="always-on-top"]');
      await page.waitForFunction((t) => document.querySelector(".settings-err")?.textContent === t, direct.error);
      assert.equal(await page.getAttribute('[data-key="always-on-top"]', "aria-checked"), "true");
    } finally {
      fs.rmdirSync(file);
    }
    // The next command that answers the settings clears the line.
    await page.click('[data-key="always-on-top"]');
    await fileSays(suite.server, "always_on_top", false);
    await page.waitForFunction(() => !document.querySelector(".settings-err"));
    await page.close();
  });

  test("the notices viewer loads once, filters by section and goes back with Escape", async () => {
    const page = await openPage(suite.browser, suite.server);
    await openSettingsPanel(page);
    await tab(page, "Legal");
    assert.notEqual(await page.textContent(".settings-body .path-box"), "");
    const notices = (await suite.server.invoke("get_third_party_notices")).answer;
    let loads = 0;
    page.on("request", (r) => {
      if (r.url().endsWith("/__qv/invoke") && r.postDataJSON().cmd === "get_third_party_notices") loads += 1;
    });
    await page.click('[data-key="notices-open"]');
    await page.waitForFunction((t) => document.querySelector(".notices-text")?.textContent === t, notices);
    assert.equal(await page.textContent(".notices-footer-text"), "Quintavellora Open Source Notices");

    const word = "zlib";
    await page.fill(".notices-filter-input", word);
    const shown = await page.textContent(".notices-text");
    assert.ok(shown.length < notices.length && shown.toLowerCase().includes(word));
    for (const section of shown.split("\n\n---\n\n")) assert.ok(section.toLowerCase().includes(word));
    assert.equal(await page.textContent(".notices-footer-text"), `Filter: "${word}"`);

    await page.fill(".notices-filter-input", "  ");
    assert.equal(await page.textContent(".notices-text"), notices);
    assert.equal(await page.textContent(".notices-footer-text"), 'Filter: "  "');

    await page.fill(".notices-filter-input", "No Such Thing");
    assert.equal(
      await page.textContent(".notices-text"),
      'No sections matching "No Such Thing". Clear filter to view full third-party notices.',
    );
    await page.click(".notices-clear");
    assert.equal(await page.inputValue(".notices-filter-input"), "");

    // Escape closes the viewer first, then the panel.
    await page.keyboard.press("Escape");
    await page.waitForSelector(".settings-tabs");
    await page.click('[data-key="notices-open"]');
    await page.waitForSelector(".notices-text");
    assert.equal(loads, 1);
    await page.keyboard.press("Escape");
    await page.keyboard.press("Escape");
    await viewIs(page, "idle");
    await page.close();
  });

  test("closing the panel opened from choose returns to the same file", async () => {
    const page = await openPage(suite.browser, suite.server);
    await drop(page, [writeFile(suite.work, "keep.png", pngBytes(8, 8))]);
    await viewIs(page, "choose");
    await page.check(".limit-bar input[type=checkbox]");
    await openSettingsPanel(page);
    await page.keyboard.press("Escape");
    await viewIs(page, "choose");
    assert.equal(await page.textContent(".caption-text"), "keep.png");
    assert.ok(await page.isChecked(".limit-bar input[type=checkbox]"));
    await page.close();
  });
});
