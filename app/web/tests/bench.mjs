// Figures of the web game in headless Chromium, served by zepo-roomd on
// loopback: bytes of a first load (compressed, as sent), navigation to the
// title's first frame, frames a second and the page's main-thread CPU at a
// quiet table and during a local game at 1280x720, and memory.
//   node app/web/tests/bench.mjs   (ZEPO_WEB_SITE, ZEPO_ROOMD_BIN as for the tests)
import * as h from "./harness.mjs";

h.requireSite();
await h.run(async () => {
  const server = await h.startRoomd();
  const browser = await h.launch();
  const page = await browser.newPage();
  page.lines = [];
  page.on("console", (m) => page.lines.push(m.text()));
  await page.setViewport({ width: 1280, height: 720 });
  const cdp = await page.createCDPSession();
  await cdp.send("Network.enable");
  await cdp.send("Network.setCacheDisabled", { cacheDisabled: true });
  await cdp.send("Performance.enable");
  let bytes = 0, files = 0;
  cdp.on("Network.loadingFinished", (e) => { bytes += e.encodedDataLength; files++; });
  await page.goto(server.url, { waitUntil: "load" });
  await h.waitFor(page, () => window.zepoReady === true && window.zepoFramesDrawn > 0, 20000, "the first frame");
  await h.sleep(1000);
  const first = await page.evaluate(() => window.zepoFirstFrameAt);
  console.log(`first load: ${(bytes / 1e6).toFixed(2)} MB in ${files} files; navigation to the title's first frame ${first.toFixed(0)} ms`);

  const metrics = async () => Object.fromEntries((await cdp.send("Performance.getMetrics")).metrics.map((m) => [m.name, m.value]));
  async function sample(what, seconds) {
    const m0 = await metrics();
    const f0 = await page.evaluate(() => [window.zepoFramesDrawn, Module._zepo_frames_stepped()]);
    const t0 = Date.now();
    await h.sleep(seconds * 1000);
    const m1 = await metrics();
    const f1 = await page.evaluate(() => [window.zepoFramesDrawn, Module._zepo_frames_stepped()]);
    const s = (Date.now() - t0) / 1000;
    const heap = await page.evaluate(() => HEAP8.length);
    console.log(`${what}: ${((f1[0] - f0[0]) / s).toFixed(1)} frames drawn/s, ${((f1[1] - f0[1]) / s).toFixed(1)} stepped/s, ` +
                `main thread busy ${(100 * (m1.TaskDuration - m0.TaskDuration) / s).toFixed(1)} %, ` +
                `JS heap ${(m1.JSHeapUsedSize / 1e6).toFixed(1)} MB, wasm memory ${(heap / 1e6).toFixed(1)} MB`);
  }
  await sample("title, nothing touched", 5);
  await h.toLocalTable(page);
  await h.sleep(4000);
  // A quiet table: seat 0's turn, nobody moving but its turn timer.
  await h.waitFor(page, () => ZepoPage.where("Table/profile0/glow") !== null, 20000, "seat 0's turn");
  await h.sleep(500);
  await sample("the table waiting for the player (turn timer running)", 5);
  const playing = h.playToTheEnd(page, { maxSeconds: 200 });
  await h.sleep(1000);
  await sample("during a local game", 10);
  await playing.catch(() => {});
});
