// Shared set-up of the browser tests: a `qv ui-server` on a free port with its own
// application data folder, and a headless Chromium with a fresh profile.
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";
import { after, before } from "node:test";
import { chromium } from "playwright-core";

const QV = process.env.QV;
const CHROMIUM = process.env.QV_CHROMIUM ?? "/usr/bin/chromium";
export const ARTEFACTS = process.env.QV_UI_ARTEFACTS ?? path.join(os.tmpdir(), "qv-ui-artefacts");
export const APP_ID = "app.quintavellora.desktop";
const START_TIMEOUT_MS = 20000;

// Every folder made here goes when the test process ends, so runs leave nothing behind.
const madeDirs = [];
process.on("exit", () => {
  for (const dir of madeDirs) fs.rmSync(dir, { recursive: true, force: true });
});

export function tempDir(prefix) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  madeDirs.push(dir);
  return dir;
}

// Starts the server and resolves once it prints the address it listens on.
export async function startServer({ env = {} } = {}) {
  if (!QV) throw new Error("QV must name the qv binary");
  const dataHome = tempDir("qv-ui-data-");
  const child = spawn(QV, ["ui-server", "--port", "0"], {
    env: { ...process.env, XDG_DATA_HOME: dataHome, ...env },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  let errors = "";
  child.stderr.on("data", (chunk) => {
    errors += chunk;
  });
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`ui-server did not start:\n${output}${errors}`)), START_TIMEOUT_MS);
    child.stdout.on("data", (chunk) => {
      output += chunk;
      const m = /listening on (http:\/\/127\.0\.0\.1:\d+\/)/.exec(output);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
    child.on("error", (err) => {
      clearTimeout(timer);
      reject(new Error(`ui-server could not start (${QV}): ${err.message}`));
    });
    child.on("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`ui-server exited with ${code}:\n${output}${errors}`));
    });
  });
  const server = {
    url,
    port: Number(new URL(url).port),
    dataHome,
    appData: path.join(dataHome, APP_ID),
    output: () => output,
    async post(route, body) {
      const response = await fetch(new URL(route, url), {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify(body),
      });
      return response.json();
    },
    async get(route) {
      const response = await fetch(new URL(route, url));
      return response.json();
    },
    // The same handler the page talks to, called directly.
    async invoke(cmd, args = {}) {
      return server.post("/__qv/invoke", { cmd, args });
    },
    async stop() {
      if (child.exitCode !== null) return;
      const exited = new Promise((resolve) => child.once("exit", resolve));
      child.kill("SIGTERM");
      await exited;
    },
  };
  return server;
}

// A returning user who has dismissed the guided tour: without it every page would open
// behind the first-start welcome card.
export const SKIPPED_ONBOARDING = JSON.stringify({ version: 1, status: "skipped", welcomeShown: true, lastStep: 0, autoShow: false });

// `freshStorage`: start like a first run, with nothing in local storage.
export async function launchBrowser({ freshStorage = false, viewport = { width: 320, height: 320 } } = {}) {
  const profile = tempDir("qv-ui-profile-");
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
    viewport,
  });
  if (!freshStorage) {
    await context.addInitScript((record) => {
      try {
        if (window.localStorage.getItem("qv_onboarding") === null) window.localStorage.setItem("qv_onboarding", record);
      } catch {
        // a page without storage
      }
    }, SKIPPED_ONBOARDING);
  }
  return context;
}

// Opens the page and waits until its event stream is connected.
// A suite's shared server, browser and work folder, made before its tests and closed after.
export function browserSuite(workPrefix) {
  const suite = { server: null, browser: null, work: null };
  before(async () => {
    suite.server = await startServer();
    suite.browser = await launchBrowser();
    suite.work = tempDir(workPrefix);
  });
  after(async () => {
    await suite.browser?.close();
    await suite.server?.stop();
  });
  return suite;
}

export async function openPage(context, server) {
  const page = await context.newPage();
  const problems = [];
  page.on("pageerror", (err) => problems.push(String(err)));
  page.on("console", (msg) => {
    if (msg.type() === "error") problems.push(msg.text());
  });
  await page.goto(server.url);
  await page.locator(".glass-orb").waitFor();
  await waitFor(async () => (await server.get("/__qv/test/subscribers")).count > 0, "the page's event stream");
  page.problems = problems;
  return page;
}

// Waits until the orb shows the given view ("idle", "choose", "settings", …).
export const viewIs = (page, view) =>
  page.waitForFunction((v) => document.querySelector(".glass-orb")?.classList.contains(v), view);

// Resolves when the animations now running on the elements (and inside them) have ended,
// by the animations' own promises: a busy machine plays them late, never not at all.
export function animationsEnded(page, selector) {
  return page.evaluate(
    (sel) =>
      Promise.all(
        [...document.querySelectorAll(sel)].flatMap((el) => el.getAnimations({ subtree: true }).map((a) => a.finished.catch(() => {}))),
      ),
    selector,
  );
}

// Opens the settings panel with the gear the orb shows under the pointer. The pointer
// first leaves the orb, so the hover is a real one however the last step left it.
export async function openSettingsPanel(page) {
  await page.mouse.move(0, 0);
  await page.hover(".glass-orb");
  await page.locator(".satellite-gear:not([hidden])").waitFor();
  await animationsEnded(page, ".satellite-gear");
  await page.click(".satellite-gear");
  await viewIs(page, "settings");
  await animationsEnded(page, ".settings-modal");
}

export async function waitFor(check, what, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    if (await check()) return;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setImmediate(resolve));
  }
}

export async function screenshot(page, name) {
  fs.mkdirSync(ARTEFACTS, { recursive: true });
  await page.screenshot({ path: path.join(ARTEFACTS, `${name}.png`), omitBackground: true, animations: "disabled" });
}

// As the window's shell reports a drop: each path with whether it is a folder.
export function drop(page, paths) {
  const folders = paths.map((p) => fs.existsSync(p) && fs.statSync(p).isDirectory());
  return page.evaluate(
    ([p, f]) => {
      window.__qv_drop("enter", { paths: p, position: { x: 60, y: 60 } });
      window.__qv_drop("over", { paths: [], position: { x: 60, y: 60 } });
      window.__qv_drop("drop", { paths: p, folders: f, position: { x: 60, y: 60 } });
    },
    [paths, folders],
  );
}

// --- fixtures -----------------------------------------------------------------------

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, "ascii");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

// A small RGB gradient.
export function pngBytes(width = 64, height = 48) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8;
  ihdr[9] = 2;
  const rows = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++) {
    const row = y * (width * 3 + 1);
    for (let x = 0; x < width; x++) {
      rows[row + 1 + x * 3] = (x * 255) / width;
      rows[row + 2 + x * 3] = (y * 255) / height;
      rows[row + 3 + x * 3] = 128;
    }
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", ihdr),
    chunk("IDAT", zlib.deflateSync(rows)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

export function writeFile(dir, name, bytes) {
  const file = path.join(dir, name);
  fs.writeFileSync(file, bytes);
  return file;
}
