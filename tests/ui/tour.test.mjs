// The welcome card and the guided tour in the tour-sized window: advancing, skipping,
// pausing and resuming across reloads, topic tours, and what "qv_onboarding" holds.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { launchBrowser, openPage, screenshot, startServer, viewIs, openSettingsPanel } from "./harness.mjs";

const TOUR_WINDOW = { width: 440, height: 680 };
const card = ".tour-card:not(.leaving)";
const record = (page) => page.evaluate(() => JSON.parse(localStorage.getItem("qv_onboarding") ?? "null"));
const counterIs = (page, text) => page.waitForFunction((t) => document.querySelector(".tour-card:not(.leaving) .tour-count")?.textContent === t, text);
const noCard = (page) => page.waitForFunction(() => document.querySelectorAll(".tour-card").length === 0);

// Puts `stored` (a text, or null for nothing) under the key and starts the page afresh.
async function restart(page, stored) {
  await page.evaluate((text) => {
    if (text === null) localStorage.removeItem("qv_onboarding");
    else localStorage.setItem("qv_onboarding", text);
  }, stored);
  await page.reload();
  await page.locator(".glass-orb").waitFor();
}

async function openGuide(page) {
  await openSettingsPanel(page);
  await page.click('.tab-btn:has-text("Guide")');
  await page.locator(".guide-pane").waitFor();
}

describe("guided tour", () => {
  let server;
  let browser;
  let page;

  before(async () => {
    server = await startServer();
    browser = await launchBrowser({ freshStorage: true, viewport: TOUR_WINDOW });
    page = await openPage(browser, server);
  });

  after(async () => {
    await browser?.close();
    await server?.stop();
  });

  test("a first start welcomes; the walkthrough advances, pauses on close and resumes after a reload", async () => {
    await restart(page, null);
    await page.locator(`${card}.welcome`).waitFor();
    assert.equal(await page.textContent(`${card} h2`), "Welcome to Quintavellora");
    assert.ok(await page.evaluate(() => document.body.classList.contains("tour-on")));
    await page.waitForFunction(() => document.activeElement?.textContent === "Start walkthrough");
    await screenshot(page, "tour-welcome");

    await page.click(`${card} >> text=Start walkthrough`);
    await counterIs(page, "Step 1 of 13");
    assert.deepEqual(await record(page), { version: 1, status: "in_progress", welcomeShown: true, lastStep: 0, autoShow: true });
    // The ring sits 4 px outside the orb.
    await page.waitForFunction(() => {
      const ring = document.querySelector(".tour-ring");
      const orb = document.querySelector('[data-tour="orb"]').getBoundingClientRect();
      if (!ring || ring.hidden) return false;
      const r = ring.getBoundingClientRect();
      return Math.abs(r.width - orb.width - 8) < 1 && Math.abs(r.left - orb.left + 4) < 1;
    });
    assert.equal(await page.getAttribute(`${card} [data-key="previous"]`, "disabled"), "");
    assert.match(await page.textContent(card), /your files never leave your computer\./);
    await screenshot(page, "tour-step-1");

    await page.click(`${card} [data-key="next"]`);
    await counterIs(page, "Step 2 of 13");
    await page.keyboard.press("ArrowRight");
    await counterIs(page, "Step 3 of 13");
    await page.keyboard.press("ArrowLeft");
    await counterIs(page, "Step 2 of 13");
    await page.click(`${card} [data-key="skip-step"]`);
    await counterIs(page, "Step 3 of 13");
    await page.click(`${card} [data-key="next"]`);
    await page.click(`${card} [data-key="next"]`);
    await counterIs(page, "Step 5 of 13");
    // This desktop's own words, not another's.
    assert.equal(await page.textContent(`${card} .tour-step-title`), "Choose a file from a folder");
    assert.equal((await record(page)).lastStep, 4);

    // Closing pauses at the fifth step.
    await page.click(`${card} [aria-label="Close walkthrough"]`);
    await noCard(page);
    assert.deepEqual(await record(page), { version: 1, status: "in_progress", welcomeShown: true, lastStep: 4, autoShow: false });

    await page.reload();
    await page.locator(".glass-orb").waitFor();
    assert.equal(await page.locator(".tour-card").count(), 0);
    await openGuide(page);
    await page.click('[data-key="guide-resume"]');
    await counterIs(page, "Step 5 of 13");
    // A step on the main view closes the settings panel the user had opened.
    await viewIs(page, "idle");
  });

  test("the output step opens the settings panel on the Output tab and the next step brings the orb back", async () => {
    await restart(page, JSON.stringify({ version: 1, status: "in_progress", welcomeShown: true, lastStep: 6, autoShow: false }));
    await openGuide(page);
    await page.click('[data-key="guide-resume"]');
    await counterIs(page, "Step 7 of 13");
    await viewIs(page, "idle");
    await page.click(`${card} [data-key="next"]`);
    await counterIs(page, "Step 8 of 13");
    await viewIs(page, "settings");
    await page.waitForSelector('.tab-btn[data-tour="tab-output"][aria-selected="true"]');
    await page.waitForFunction(() => !document.querySelector(".tour-ring").hidden);
    await screenshot(page, "tour-step-8-output");
    await page.click(`${card} [data-key="next"]`);
    await counterIs(page, "Step 9 of 13");
    await viewIs(page, "idle");
    // The widget step shows the gear without a hover.
    await page.waitForFunction(() => !document.querySelector(".satellite-gear").hidden);

    // Closing the tour on a settings step returns to idle too.
    await page.click(`${card} [data-key="previous"]`);
    await viewIs(page, "settings");
    await page.keyboard.press("Escape");
    await noCard(page);
    await viewIs(page, "idle");
    assert.equal((await record(page)).lastStep, 7);
  });

  test("finishing the walkthrough completes it; replaying and closing keeps it completed", async () => {
    await restart(page, JSON.stringify({ version: 1, status: "in_progress", welcomeShown: true, lastStep: 99, autoShow: false }));
    await openGuide(page);
    await page.click('[data-key="guide-resume"]');
    await counterIs(page, "Step 13 of 13");
    assert.equal(await page.textContent(`${card} [data-key="next"]`), "Finish");
    await page.click(`${card} [data-key="next"]`);
    await page.locator(`${card}.welcome >> text=You're ready to convert!`).waitFor();
    assert.deepEqual(await record(page), { version: 1, status: "completed", welcomeShown: true, lastStep: 0, autoShow: false });
    await page.click(`${card} >> text=Replay walkthrough`);
    await counterIs(page, "Step 1 of 13");
    await page.click(`${card} [data-key="next"]`);
    await counterIs(page, "Step 2 of 13");
    await page.keyboard.press("Escape");
    await noCard(page);
    const r = await record(page);
    assert.equal(r.status, "completed");
    await openGuide(page);
    assert.equal(await page.locator('[data-key="guide-resume"]').count(), 0);
  });

  test("skipping: the welcome's Skip for now and Skip walkthrough store skipped and no welcome follows", async () => {
    await restart(page, null);
    await page.click(`${card} >> text=Skip for now`);
    await noCard(page);
    assert.deepEqual(await record(page), { version: 1, status: "skipped", welcomeShown: true, lastStep: 0, autoShow: false });
    await page.reload();
    await page.locator(".glass-orb").waitFor();
    assert.equal(await page.locator(".tour-card").count(), 0);

    await restart(page, null);
    await page.keyboard.press("Escape");
    await noCard(page);
    assert.equal((await record(page)).status, "skipped");
    // Escape went no further than the overlay.
    await viewIs(page, "idle");

    await restart(page, null);
    await page.click(`${card} >> text=Start walkthrough`);
    await counterIs(page, "Step 1 of 13");
    await page.click(`${card} >> text=Skip walkthrough`);
    await noCard(page);
    assert.equal((await record(page)).status, "skipped");
  });

  test("stored records: which start shows the welcome and where the walkthrough resumes", async () => {
    const cases = [
      { stored: "not json", welcome: true, resume: null },
      { stored: JSON.stringify({ status: "bogus", lastStep: 3 }), welcome: true, resume: null },
      { stored: JSON.stringify([1, 2]), welcome: true, resume: null },
      { stored: JSON.stringify({ status: "not_started", autoShow: false }), welcome: false, resume: null },
      { stored: JSON.stringify({ version: 2, status: "in_progress", lastStep: 5, welcomeShown: true, autoShow: false }), welcome: false, resume: "Step 1 of 13" },
      { stored: JSON.stringify({ version: 1, status: "in_progress", lastStep: -2, welcomeShown: true }), welcome: false, resume: null },
    ];
    for (const c of cases) {
      await restart(page, c.stored);
      if (c.welcome) {
        await page.locator(`${card}.welcome`).waitFor();
        await page.keyboard.press("Escape");
        await noCard(page);
        continue;
      }
      assert.equal(await page.locator(".tour-card").count(), 0, c.stored);
      await openGuide(page);
      const resume = page.locator('[data-key="guide-resume"]');
      if (c.resume === null) {
        assert.equal(await resume.count(), 0, c.stored);
      } else {
        await resume.click();
        await counterIs(page, c.resume);
        await page.keyboard.press("Escape");
        await noCard(page);
      }
      await page.evaluate(() => document.querySelector(".btn-done")?.click());
    }
  });

  test("a topic tour shows its own steps, ends with Done and leaves the record alone", async () => {
    const stored = JSON.stringify({ version: 1, status: "skipped", welcomeShown: true, lastStep: 0, autoShow: false });
    await restart(page, stored);
    await openGuide(page);
    await page.click('[data-key="guide-topic:widget"]');
    await counterIs(page, "Step 1 of 2");
    assert.equal(await page.textContent(`${card} .tour-skip-all`), "Exit guide");
    await page.click(`${card} [data-key="next"]`);
    await counterIs(page, "Step 2 of 2");
    assert.equal(await page.textContent(`${card} [data-key="next"]`), "Done");
    await page.click(`${card} [data-key="next"]`);
    await noCard(page);
    assert.equal(await page.evaluate(() => localStorage.getItem("qv_onboarding")), stored);

    // A step whose target is not on screen says so.
    await openGuide(page);
    await page.click('[data-key="guide-topic:files"]');
    await counterIs(page, "Step 1 of 6");
    for (let i = 0; i < 4; i++) await page.click(`${card} [data-key="next"]`);
    await counterIs(page, "Step 5 of 6");
    await page.locator(`${card} .tour-missing`).waitFor();
    assert.match(await page.textContent(`${card} .tour-missing`), /^Not on screen right now\. Once a file is chosen/);
    await page.click(`${card} .tour-skip-all`);
    await noCard(page);
    assert.equal(await page.evaluate(() => localStorage.getItem("qv_onboarding")), stored);
    assert.deepEqual(page.problems, []);
  });
});
