// The page loads from zepo-roomd, the title draws, and a local game is
// played by mouse clicks to its end: cards laid when one fits, the deck
// tapped otherwise, a colour picked for a wild, ZEPO called when offered.
import * as h from "./harness.mjs";

h.requireSite();
await h.run(async () => {
  const server = await h.startRoomd();
  const browser = await h.launch();
  const page = await h.openGame(browser, server.url);
  // The first thing on a first start is the profile editor over the title.
  await h.waitForObject(page, "TitleScene/ProfileLayout/Continue");
  await h.sleep(600);
  const colours = await page.evaluate(() => ZepoPage.colours());
  const file = await h.shot(page, "web-title.png");
  console.log("title: " + colours + " colours, " + file);
  h.assert.ok(colours > 200, "the title draws more than a few flat colours: " + colours);

  // Browsers allow sound only after a tap: none has started yet.
  const before = await page.evaluate(() => ZepoAudio.stats());
  h.assert.equal(before.unlocked, false);
  h.assert.equal(before.started, 0);

  await h.toLocalTable(page);
  const result = await h.playToTheEnd(page, {});
  console.log("the game ended after " + result.moves + " moves of the player, " + result.seconds.toFixed(1) + " s");
  await h.shot(page, "web-result.png");
  h.assert.ok(result.moves >= 1, "the player moved");
  const sound = await page.evaluate(() => ZepoAudio.stats());
  h.assert.ok(sound.unlocked && sound.clips > 0 && sound.started > 0, "the game's sounds play through Web Audio: " +
              JSON.stringify(sound));
  h.assert.equal(page.lines.filter((l) => l.startsWith("page error")).length, 0, page.lines.join("\n"));
});
