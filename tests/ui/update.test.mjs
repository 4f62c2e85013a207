// The update flow against the test server's stand-in updater: the scheduled quiet checks,
// the pop-up, "Later" kept in qv.update.later across a restart, the manual check, and the
// download, install and restart.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { launchBrowser, openPage, screenshot, startServer, viewIs, waitFor, openSettingsPanel } from "./harness.mjs";

const popup = ".update-popup";
const popupShown = (page) => page.waitForSelector(`${popup}:not([hidden])`);
const popupHidden = (page) => page.waitForSelector(`${popup}[hidden]`, { state: "attached" });

async function openCard(page) {
  await openSettingsPanel(page);
  await page.locator('[data-key="updates"]').waitFor();
}

describe("update flow", () => {
  let server;
  let browser;

  before(async () => {
    server = await startServer({ env: { QV_UI_UPDATE: "1.4.0", QV_UI_UPDATE_NOTES: "- Faster PDF pages\r\n  •  Smaller icons\n\n" } });
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    await server?.stop();
  });

  test("the quiet checks offer the update; Later holds it back across a restart until a newer one", async () => {
    const page = await browser.newPage();
    await page.clock.install();
    await page.goto(server.url);
    await page.locator(".glass-orb").waitFor();
    assert.equal(await page.isHidden(popup), true);

    await page.clock.fastForward(20000);
    await popupShown(page);
    assert.equal(await page.textContent(`${popup} .update-version`), "Version 1.4.0 · you have 0.2.5");
    assert.deepEqual(await page.$$eval(`${popup} .notes-line`, (l) => l.map((x) => x.textContent)), ["Faster PDF pages", "Smaller icons"]);
    await screenshot(page, "update-popup");

    await page.click(`${popup} >> text=Later`);
    await popupHidden(page);
    assert.equal(await page.evaluate(() => localStorage.getItem("qv.update.later")), "1.4.0");

    await page.reload();
    await page.locator(".glass-orb").waitFor();
    await page.clock.fastForward(20000);
    await openCard(page);
    await page.waitForFunction(() => document.querySelector('[data-key="updates"] .card-title')?.textContent === "Update available · v0.2.5");
    assert.equal(await page.textContent('[data-key="updates"] .update-status'), "Version 1.4.0 is ready to install.");
    await page.click(".btn-done");
    await viewIs(page, "idle");
    assert.equal(await page.isHidden(popup), true);

    // The four-hourly check finds a newer version, which shows again.
    await server.post("/__qv/test/update", { version: "1.4.1", notes: "\n \n" });
    await page.clock.fastForward(14400000);
    await popupShown(page);
    assert.equal(await page.textContent(`${popup} .update-version`), "Version 1.4.1 · you have 0.2.5");
    assert.equal(await page.textContent(`${popup} .notes-line`), "No release notes for this version.");
    // Escape postpones too.
    await page.keyboard.press("Escape");
    await popupHidden(page);
    assert.equal(await page.evaluate(() => localStorage.getItem("qv.update.later")), "1.4.1");
    await page.close();
  });

  test("Update now downloads with a percentage, installs and restarts", async () => {
    await server.post("/__qv/test/update", { version: "1.5.0", notes: "Fixes" });
    const page = await openPage(browser, server);
    await page.evaluate(() => localStorage.removeItem("qv.update.later"));
    await openCard(page);
    await page.click('[data-key="check-updates"]');
    await page.waitForFunction(() => document.querySelector('[data-key="updates"] .update-status')?.textContent === "Version 1.5.0 is ready to install.");
    await page.click(".btn-done");
    await popupShown(page);

    await server.post("/__qv/test/hold", { hold: true });
    await page.click(`${popup} >> text=Update now`);
    // All four quarters of the announced 4,000,000 bytes have come while the answer waits.
    await page.waitForFunction(() => document.querySelector(".update-popup .update-progress")?.textContent === "Downloading… 100%");
    assert.equal(await page.locator(`${popup} >> text=Update now`).count(), 0);
    await server.post("/__qv/test/hold", { hold: false });
    await waitFor(() => /install 1\.5\.0\nrestart/.test(server.output()), "the install and the restart");
    await page.close();
  });

  test("failures: a manual check says so in the card, a failed install offers Try again", async () => {
    await server.post("/__qv/test/update", { version: "1.6.0", fail: "check" });
    const page = await openPage(browser, server);
    await page.evaluate(() => localStorage.removeItem("qv.update.later"));
    await openCard(page);
    await page.click('[data-key="check-updates"]');
    await page.waitForFunction(
      () => document.querySelector('[data-key="updates"] .update-status')?.textContent === "Couldn't check for updates. Check your internet connection and try again.",
    );
    await page.click(".btn-done");
    await viewIs(page, "idle");
    assert.equal(await page.isHidden(popup), true);

    await server.post("/__qv/test/update", { version: "1.6.0", fail: "install" });
    await openCard(page);
    await page.click('[data-key="check-updates"]');
    await page.click('[data-key="card-update-now"]');
    await page.waitForFunction(
      () =>
        document.querySelector('[data-key="updates"] .update-status')?.textContent ===
        "The update couldn't be installed. Your current version still works; please try again later.",
    );
    await page.click(".btn-done");
    await popupShown(page);
    await page.waitForFunction(() => document.querySelector(".update-popup [data-key=update-now]")?.textContent === "Try again");

    // With no update on offer the manual check reports the latest version.
    await server.post("/__qv/test/update", { version: null });
    await page.reload();
    await page.locator(".glass-orb").waitFor();
    await openCard(page);
    await page.click('[data-key="check-updates"]');
    await page.waitForFunction(() => document.querySelector('[data-key="updates"] .update-status')?.textContent === "You have the latest version.");

    // A build without an update address says so rather than blame the connection.
    await server.post("/__qv/test/update", { available: false });
    await page.click('[data-key="check-updates"]');
    await page.waitForFunction(() => document.querySelector('[data-key="updates"] .update-status')?.textContent === "Updates are not set up in this build.");
    assert.deepEqual(page.problems, []);
    await page.close();
  });
});
