// The window's transport: the page posts JSON messages to window.webkit.messageHandlers.qv
// and is answered through window.__qv_reply and window.__qv_event. A stand-in handler
// relays them to the test server, so the page runs as it does in the window.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { drop, launchBrowser, pngBytes, startServer, tempDir, waitFor, writeFile } from "./harness.mjs";

function standIn() {
  window.__posted = [];
  const relay = async (text) => {
    const message = JSON.parse(text);
    window.__posted.push(message);
    const url = message.kind === "invoke" ? "/__qv/invoke" : "/__qv/plugin";
    const body = message.kind === "invoke" ? { cmd: message.cmd, args: message.args } : { plugin: message.plugin, op: message.op, args: message.args };
    const answer = await (await fetch(url, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) })).json();
    window.__qv_reply(message.id, answer.ok, answer.ok ? answer.answer : answer.error);
  };
  window.webkit = { messageHandlers: { qv: { postMessage: (text) => void relay(text) } } };
  new EventSource("/__qv/events").onmessage = (m) => {
    const data = JSON.parse(m.data);
    window.__qv_event(data.event, data.payload);
  };
}

describe("window transport", () => {
  let server;
  let browser;

  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    await server?.stop();
  });

  test("calls, answers, errors and events go through the message handler", async () => {
    const page = await browser.newPage();
    await page.addInitScript(standIn);
    await page.goto(server.url);
    await page.locator(".glass-orb").waitFor();
    await waitFor(async () => (await server.get("/__qv/test/subscribers")).count > 0, "the stand-in's event stream");
    const work = tempDir("qv-ui-transport-");
    const source = writeFile(work, "w.png", pngBytes(12, 12));

    await drop(page, [source]);
    await page.waitForSelector('.node[data-ext="jpg"]');
    await server.post("/__qv/test/hold", { hold: true });
    await page.click('.node[data-ext="jpg"]');
    await page.waitForFunction(() => document.querySelector(".caption-text").textContent === "Converting .png to .jpg…");
    await server.post("/__qv/test/hold", { hold: false });
    await page.waitForFunction(() => document.querySelector(".caption-text").textContent.startsWith("Saved w.jpg ("));
    assert.ok(fs.existsSync(path.join(work, "w.jpg")));

    const posted = await page.evaluate(() => window.__posted);
    const convert = posted.find((m) => m.cmd === "convert");
    assert.deepEqual(convert, { id: convert.id, kind: "invoke", cmd: "convert", args: { path: source, target: "jpg", maxKb: null, quality: null } });
    assert.ok(posted.some((m) => m.kind === "plugin" && m.plugin === "app" && m.op === "version"));
    assert.equal(new Set(posted.map((m) => m.id)).size, posted.length, "every message has its own id");

    // An error answer reaches the page as the text itself.
    const error = await page.evaluate(async () => {
      const shell = await import("/js/shell.js");
      return shell.invoke("no_such_command").then(() => "resolved", (e) => e);
    });
    assert.equal(error, "Command no_such_command not found");
    await page.close();
  });
});
