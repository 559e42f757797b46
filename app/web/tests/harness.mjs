// What every browser test shares: a zepo-roomd serving the web files on a
// free port of 127.0.0.1, and Debian's headless Chromium driven through
// puppeteer-core, each with its own fresh profile. Exit code 77 (ctest's
// SKIP_RETURN_CODE) when the web build or the browser is not there.
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import assert from "node:assert/strict";

export const SKIP = 77;

export function skip(why) {
  console.log("SKIP: " + why);
  process.exit(SKIP);
}

let puppeteer;
try {
  puppeteer = (await import("puppeteer-core")).default;
} catch (e) {
  skip("puppeteer-core is not installed (scripts/install-deps web)");
}

export const env = {
  site: process.env.ZEPO_WEB_SITE,
  roomd: process.env.ZEPO_ROOMD_BIN,
  zepo: process.env.ZEPO_BIN,
  chromium: process.env.ZEPO_CHROMIUM || "/usr/bin/chromium",
  shots: process.env.ZEPO_WEB_SHOTS || os.tmpdir(),
};

export function requireSite() {
  if (!env.site || !fs.existsSync(path.join(env.site, "zepo.wasm"))) skip("the web build is not there (make web)");
  if (!fs.existsSync(env.chromium)) skip("no chromium (scripts/install-deps web)");
  if (!env.roomd || !fs.existsSync(env.roomd)) skip("no zepo-roomd");
}

export function requireDesktop() {
  if (!env.zepo || !fs.existsSync(env.zepo)) skip("no desktop zepo");
}

const cleanups = [];
export function atExit(fn) { cleanups.push(fn); }
async function cleanup() {
  while (cleanups.length) {
    try { await cleanups.pop()(); } catch (e) { /* going anyway */ }
  }
}
process.on("SIGTERM", async () => { await cleanup(); process.exit(1); });

// Starts zepo-roomd on a free port; resolves with its address.
export function startRoomd(extra = []) {
  return new Promise((resolve, reject) => {
    const p = spawn(env.roomd, ["--listen", "127.0.0.1:0", "--web-root", env.site, "--threads", "2", ...extra],
                    { stdio: ["ignore", "pipe", "inherit"] });
    atExit(() => { p.kill("SIGTERM"); });
    let out = "";
    const timer = setTimeout(() => reject(new Error("zepo-roomd did not start: " + out)), 10000);
    p.stdout.on("data", (d) => {
      out += d;
      const m = out.match(/listening on ([\d.]+):(\d+)/);
      if (m) { clearTimeout(timer); resolve({ host: m[1], port: Number(m[2]), url: `http://${m[1]}:${m[2]}/`, proc: p }); }
    });
    p.on("exit", (code) => reject(new Error("zepo-roomd ended with " + code + ": " + out)));
  });
}

export async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "zepo-chromium-"));
  const args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", `--user-data-dir=${profile}`,
                "--autoplay-policy=user-gesture-required"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  // The flags are ours (headless: false keeps puppeteer's own headless flag out).
  const browser = await puppeteer.launch({ executablePath: env.chromium, headless: false, args, pipe: true,
                                           defaultViewport: null,
                                           protocolTimeout: 60000, dumpio: !!process.env.ZEPO_WEB_DUMPIO });
  atExit(async () => { await browser.close(); fs.rmSync(profile, { recursive: true, force: true }); });
  return browser;
}

// A page with the game loaded and its first screen drawn.
export async function openGame(browser, url, { width = 1280, height = 720, touch = false, scale = 1 } = {}) {
  const page = await browser.newPage();
  const lines = [];
  page.on("console", (m) => lines.push(m.text()));
  page.on("pageerror", (e) => lines.push("page error: " + e.message));
  page.lines = lines;
  await page.setViewport({ width, height, hasTouch: touch, isMobile: touch, deviceScaleFactor: scale });
  await page.goto(url, { waitUntil: "load" });
  await waitFor(page, () => window.zepoReady === true && window.zepoFramesDrawn > 0, 20000, "the first frame");
  return page;
}

export async function waitFor(page, fn, ms, what, ...args) {
  try {
    await page.waitForFunction(fn, { timeout: ms, polling: 50 }, ...args);
  } catch (e) {
    throw new Error("waited " + ms + " ms for " + what + "\n" + page.lines.slice(-30).join("\n"));
  }
}

// The screen's objects by path.
export async function tree(page) {
  const t = await page.evaluate(() => ZepoPage.tree());
  const byPath = new Map();
  for (const o of t.objects || []) byPath.set(o.path, o);
  byPath.screen = t.screen;
  return byPath;
}

export async function where(page, p) { return page.evaluate((q) => ZepoPage.where(q), p); }

// A tap on the object at `p` as the player would: the mouse, or a finger.
export async function tap(page, p, { touch = false } = {}) {
  const at = await where(page, p);
  assert.ok(at, "no active object at " + p);
  if (touch) await page.touchscreen.tap(at.x, at.y);
  else await page.mouse.click(at.x, at.y);
}

export async function waitForObject(page, p, ms = 10000) {
  await waitFor(page, (q) => ZepoPage.where(q) !== null, ms, p, p);
}

export function active(t, p) { const o = t.get(p); return !!o && o.active; }

// From a first start: past the profile editor and the avatar dialog to a
// local game's table.
export async function toLocalTable(page, opts = {}) {
  await waitForObject(page, "TitleScene/ProfileLayout/Continue");
  await tap(page, "TitleScene/ProfileLayout/Continue", opts);
  await waitForObject(page, "TitleScene/TitleLayout/Play");
  await tap(page, "TitleScene/TitleLayout/Play", opts);
  await waitForObject(page, "TitleScene/ProfileDlg/dlg/0m");
  await sleep(500);
  await tap(page, "TitleScene/ProfileDlg/dlg/0m", opts);
  await waitForObject(page, "TitleScene/TitleLayout/PlayType/Local");
  await sleep(500);
  await tap(page, "TitleScene/TitleLayout/PlayType/Local", opts);
  await waitFor(page, () => ZepoPage.tree().screen === "GameScene", 10000, "the table");
}

// From a first start, with the name `name` typed in the profile editor, to
// the three play buttons.
export async function toPlayTypes(page, name, opts = {}) {
  await waitForObject(page, "TitleScene/ProfileLayout/NameField");
  await tap(page, "TitleScene/ProfileLayout/NameField", opts);
  for (let i = 0; i < 8; i++) await page.keyboard.press("Backspace");
  await page.keyboard.type(name);
  await page.keyboard.press("Enter");
  await sleep(200);
  await tap(page, "TitleScene/ProfileLayout/Continue", opts);
  await waitForObject(page, "TitleScene/TitleLayout/Play");
  await tap(page, "TitleScene/TitleLayout/Play", opts);
  await waitForObject(page, "TitleScene/ProfileDlg/dlg/0m");
  await sleep(500);
  await tap(page, "TitleScene/ProfileDlg/dlg/0m", opts);
  await waitForObject(page, "TitleScene/TitleLayout/PlayType/Online");
  await sleep(500);
}

// The texts an active object shows, anywhere on the screen.
export async function texts(page) {
  const t = await tree(page);
  return [...t.values()].filter((o) => o.active && o.text).map((o) => o.text);
}

// A desktop zepo --headless with a script, against the room server at `port`.
export function startDesktop(dir, port, script, seed = 1) {
  fs.mkdirSync(path.join(dir, "data"), { recursive: true });
  fs.writeFileSync(path.join(dir, "script.txt"), script);
  const err = fs.openSync(path.join(dir, "err.txt"), "w");
  const p = spawn(env.zepo, ["--headless", "--log", "--window", "960x540", "--seed", String(seed), "--data-dir",
                             path.join(dir, "data"), "--server", "127.0.0.1:" + port, "--script",
                             path.join(dir, "script.txt")], { stdio: ["ignore", "ignore", err] });
  atExit(() => { p.kill("SIGTERM"); });
  return p;
}

export function cardsAt(t, anchor) {
  const re = new RegExp("^" + anchor + "/Card(\\[\\d+\\])?$");
  return [...t.keys()].filter((p) => re.test(p));
}

// Plays seat 0 until the result screen shows: the first playable card,
// else the deck (then Pass when it is offered); a colour for a wild; ZEPO
// when offered. Returns the player's moves and the seconds it took.
export async function playToTheEnd(page, { touch = false, maxSeconds = 240 } = {}) {
  const t0 = Date.now();
  let moves = 0;
  while ((Date.now() - t0) / 1000 < maxSeconds) {
    const t = await tree(page);
    if (active(t, "ResultScreen") || [...t.keys()].some((k) => k.endsWith("ResultScreen/Continue") && t.get(k).active))
      return { moves, seconds: (Date.now() - t0) / 1000 };
    if (active(t, "Table/ZepoButton")) {
      await tap(page, "Table/ZepoButton", { touch });
    } else if (active(t, "Table/ColorPicker") && active(t, "Table/ColorPicker/dlg/color0")) {
      await sleep(400);  // the panel grows first
      const colour = "Table/ColorPicker/dlg/color" + (moves % 4);
      if (await where(page, colour)) await tap(page, colour, { touch });
    } else if (active(t, "Table/profile0/glow") && !active(t, "Table/ColorPicker")) {
      const hand = cardsAt(t, "Table/hand0");
      const playable = hand.filter((c) => t.get(c).active && !active(t, c + "/cardState"));
      if (active(t, "Table/profile0/pass") && playable.length === 0) await tap(page, "Table/profile0/pass", { touch });
      else if (playable.length) await tap(page, playable[0], { touch });
      else await tap(page, "Table/DeckTap", { touch });
      moves++;
      await sleep(700);
      // What was drawn over the kept bottom layers is what a redraw from nothing draws.
      if (moves % 5 === 1) {
        const stale = await page.evaluate(() => ZepoPage.staleAfterWholeRedraw());
        if (stale > 0) {
          const box = await page.evaluate(() => ZepoPage.lastStale);
          throw new Error(stale + " pixels differ from a whole redraw after move " + moves + ", within " + JSON.stringify(box));
        }
      }
    }
    await sleep(150);
  }
  throw new Error("no result screen within " + maxSeconds + " s\n" + page.lines.slice(-20).join("\n"));
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function shot(page, name) {
  const file = path.join(env.shots, name);
  await page.screenshot({ path: file });
  return file;
}

// Runs `body`; exit 0 when it passes, 1 with the reason when it fails.
export async function run(body) {
  const timer = setTimeout(async () => { console.log("FAIL: timed out"); await cleanup(); process.exit(1); }, 280000);
  try {
    await body();
    clearTimeout(timer);
    await cleanup();
    console.log("PASS");
    process.exit(0);
  } catch (e) {
    clearTimeout(timer);
    console.log("FAIL: " + (e && e.stack ? e.stack : e));
    await cleanup();
    process.exit(1);
  }
}

export { assert, fs, path };
