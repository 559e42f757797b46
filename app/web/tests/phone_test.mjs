// A phone's touch viewport, landscape and portrait: the table fits the
// window (letterboxed in portrait, with the hint to turn), the page does
// not scroll or zoom, and taps by a finger reach cards and the deck.
import * as h from "./harness.mjs";

h.requireSite();
await h.run(async () => {
  const server = await h.startRoomd();
  const browser = await h.launch();
  for (const [width, height] of [[844, 390], [390, 844]]) {
    // Each phone starts afresh: a context of its own, with empty storage.
    const context = await browser.createBrowserContext();
    const page = await h.openGame(context, server.url, { width, height, touch: true, scale: 2 });
    const fit = await page.evaluate(() => ({
      canvas: [document.getElementById("table").width, document.getElementById("table").height],
      scroll: [document.documentElement.scrollWidth, document.documentElement.scrollHeight],
      view: [innerWidth, innerHeight],
      hint: getComputedStyle(document.getElementById("hint")).display,
      viewport: document.querySelector("meta[name=viewport]").content,
    }));
    h.assert.deepEqual(fit.canvas, [width * 2, height * 2], "the canvas has the window's device pixels");
    h.assert.ok(fit.scroll[0] <= fit.view[0] && fit.scroll[1] <= fit.view[1], "nothing to scroll: " + JSON.stringify(fit));
    h.assert.equal(fit.hint, height > width ? "block" : "none", "the hint to turn shows in portrait only");
    h.assert.match(fit.viewport, /user-scalable=no/);

    await h.toLocalTable(page, { touch: true });
    // Turns of seat 0 until a finger has taken a card from the deck and laid one.
    let drew = false, laid = false;
    for (let turn = 0; turn < 12 && !(drew && laid); turn++) {
      await h.waitFor(page, () => ZepoPage.where("Table/profile0/glow") !== null && ZepoPage.where("Table/ColorPicker") === null,
                      40000, "seat 0's turn");
      await h.sleep(900);
      if (turn === 0) await h.shot(page, `web-phone-${width}x${height}.png`);
      let t = await h.tree(page);
      let n = h.cardsAt(t, "Table/hand0").length;
      if (!drew) {
        await h.tap(page, "Table/DeckTap", { touch: true });
        await h.waitFor(page, (m) => (ZepoPage.tree().objects.filter((o) => /^Table\/hand0\/Card(\[\d+\])?$/.test(o.path)).length === m),
                        5000, "a card from the deck", n + 1);
        drew = true;
        await h.sleep(900);
        t = await h.tree(page);
        n += 1;
        // A drawn card that fits may be laid (Pass shows); else the turn is over.
        if (!h.active(t, "Table/profile0/pass")) continue;
      }
      const playable = h.cardsAt(t, "Table/hand0").filter((c) => !h.active(t, c + "/cardState"));
      if (!playable.length) {
        if (h.active(t, "Table/profile0/pass")) await h.tap(page, "Table/profile0/pass", { touch: true });
        else await h.tap(page, "Table/DeckTap", { touch: true });
        await h.sleep(500);
        continue;
      }
      const pile = h.cardsAt(t, "Table/DropTarget").length;
      await h.tap(page, playable[0], { touch: true });
      await h.waitFor(page, (m) => (ZepoPage.tree().objects.filter((o) => /^Table\/hand0\/Card(\[\d+\])?$/.test(o.path)).length === m),
                      5000, "the card to leave the hand", n - 1);
      t = await h.tree(page);
      h.assert.equal(h.cardsAt(t, "Table/DropTarget").length, pile + 1, "the tapped card is on the pile");
      laid = true;
      // A wild asks for a colour.
      await h.sleep(600);
      if (await h.where(page, "Table/ColorPicker/dlg/color0")) await h.tap(page, "Table/ColorPicker/dlg/color0", { touch: true });
    }
    h.assert.ok(drew && laid, `by touch at ${width}x${height}: drew ${drew}, laid ${laid}`);
    if (width > height) {
      // The back gesture is the game's back key (the quit dialog at the
      // table), and the page stays where it is.
      const url = page.url();
      await page.evaluate(() => history.back());
      await h.waitFor(page, () => ZepoPage.where("Table/QuitDlg/dlg/no") !== null, 5000, "the quit dialog after back");
      h.assert.equal(page.url(), url);
      await h.sleep(500);
      await h.tap(page, "Table/QuitDlg/dlg/no", { touch: true });
      await h.waitFor(page, () => ZepoPage.where("Table/QuitDlg") === null, 5000, "the quit dialog to close");
      // So is Escape.
      await page.keyboard.press("Escape");
      await h.waitFor(page, () => ZepoPage.where("Table/QuitDlg/dlg/no") !== null, 5000, "the quit dialog after Escape");
    }
    await context.close();
  }
});
