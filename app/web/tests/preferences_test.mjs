// The player's choices live in the page's storage and survive a reload:
// a name typed in the profile editor, and the profile set (no editor on
// the next start).
import * as h from "./harness.mjs";

h.requireSite();
await h.run(async () => {
  const server = await h.startRoomd();
  const browser = await h.launch();
  const page = await h.openGame(browser, server.url);
  await h.waitForObject(page, "TitleScene/ProfileLayout/NameField");
  await h.tap(page, "TitleScene/ProfileLayout/NameField");
  for (let i = 0; i < 8; i++) await page.keyboard.press("Backspace");
  await page.keyboard.type("Ada 李");
  await page.keyboard.press("Enter");
  await h.sleep(300);
  await h.tap(page, "TitleScene/ProfileLayout/Continue");
  await h.waitForObject(page, "TitleScene/TitleLayout/Play");
  const stored = await page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith("zepo:")).length);
  h.assert.ok(stored > 5, "the store is in localStorage: " + stored + " keys");

  await page.reload({ waitUntil: "load" });
  await h.waitFor(page, () => window.zepoReady === true && window.zepoFramesDrawn > 0, 20000, "the page after a reload");
  await h.waitForObject(page, "TitleScene/TitleLayout/Play");
  await h.sleep(500);
  const t = await h.tree(page);
  h.assert.ok(!h.active(t, "TitleScene/ProfileLayout"), "the profile was set before: no editor on the second start");
  const names = [...t.values()].filter((o) => o.active && o.text === "Ada 李");
  h.assert.ok(names.length >= 1, "the typed name shows after the reload: " + JSON.stringify([...t.values()].filter((o) => o.active && o.text).map((o) => [o.path, o.text])));
  await h.shot(page, "web-after-reload.png");
});
