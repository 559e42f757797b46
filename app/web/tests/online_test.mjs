// Online play from the browser, through the page's own zepo-roomd:
//   two_pages      two pages meet in a random two-seat room and play turns;
//   desktop        a desktop zepo --headless and a page meet in one;
//   room_code      a private room's code, typed in the page, joins the
//                  room a desktop player created;
//   share          the page creates a private room, and Share puts the
//                  invitation with its code on the browser's clipboard.
import * as h from "./harness.mjs";
import os from "node:os";

const scenario = process.argv[2];
h.requireSite();
if (scenario === "desktop" || scenario === "room_code") h.requireDesktop();

const handOf = (n) => `Table/hand${n}`;

// Moves of seat 0 on `page` while it is its turn, until it has made `moves`.
async function playTurns(page, moves) {
  let made = 0;
  for (let i = 0; i < 400 && made < moves; i++) {
    const t = await h.tree(page);
    if (h.active(t, "Table/ColorPicker/dlg/color0")) {
      await h.sleep(400);
      if (await h.where(page, "Table/ColorPicker/dlg/color1")) await h.tap(page, "Table/ColorPicker/dlg/color1");
    } else if (h.active(t, "Table/ZepoButton")) {
      await h.tap(page, "Table/ZepoButton");
    } else if (h.active(t, "Table/profile0/glow")) {
      const playable = h.cardsAt(t, handOf(0)).filter((c) => !h.active(t, c + "/cardState"));
      if (h.active(t, "Table/profile0/pass") && !playable.length) await h.tap(page, "Table/profile0/pass");
      else if (playable.length) await h.tap(page, playable[0]);
      else await h.tap(page, "Table/DeckTap");
      made++;
      await h.sleep(900);
    }
    await h.sleep(150);
  }
  return made;
}

async function onlineTwoSeats(page, name) {
  await h.toPlayTypes(page, name);
  await h.tap(page, "TitleScene/TitleLayout/PlayType/Online");
  await h.waitForObject(page, "TitleScene/SelectPlayersDlg/dlg/Toggle2");
  await h.sleep(400);
  await h.tap(page, "TitleScene/SelectPlayersDlg/dlg/Toggle2");
  await h.tap(page, "TitleScene/SelectPlayersDlg/dlg/Confirm");
  await h.waitFor(page, () => ZepoPage.tree().screen === "GameScene_2P", 10000, "the two-seat table");
}

// Waits until `page` sits at a dealt table with `other` in the other seat.
async function seatedWith(page, other) {
  await h.waitFor(page, (n) => ZepoPage.tree().objects.some((o) => o.active && o.text === n) &&
                  ZepoPage.tree().objects.filter((o) => /^Table\/hand0\/Card(\[\d+\])?$/.test(o.path)).length >= 7,
                  40000, "a dealt table with " + other, other);
}

await h.run(async () => {
  const server = await h.startRoomd();
  const browser = await h.launch();
  const work = h.fs.mkdtempSync(h.path.join(os.tmpdir(), "zepo-web-online-"));
  h.atExit(() => h.fs.rmSync(work, { recursive: true, force: true }));

  if (scenario === "two_pages") {
    const [a, b] = [await browser.createBrowserContext(), await browser.createBrowserContext()];
    const pa = await h.openGame(a, server.url), pb = await h.openGame(b, server.url);
    await Promise.all([onlineTwoSeats(pa, "Ana"), onlineTwoSeats(pb, "Ben")]);
    await Promise.all([seatedWith(pa, "Ben"), seatedWith(pb, "Ana")]);
    await h.shot(pa, "web-online-ana.png");
    // Both play; each move lands on both tables.
    const [ma, mb] = await Promise.all([playTurns(pa, 2), playTurns(pb, 2)]);
    h.assert.ok(ma >= 2 && mb >= 2, `both moved: ${ma}, ${mb}`);
    await h.sleep(2500);
    const [ta, tb] = [await h.tree(pa), await h.tree(pb)];
    const pile = (t) => h.cardsAt(t, "Table/DropTarget").length;
    h.assert.equal(pile(ta), pile(tb), "the two tables show the same pile");
    h.assert.equal(h.cardsAt(ta, handOf(0)).length, h.cardsAt(tb, handOf(1)).length, "Ana's hand as Ben sees it");
    h.assert.equal(h.cardsAt(tb, handOf(0)).length, h.cardsAt(ta, handOf(1)).length, "Ben's hand as Ana sees it");
    await h.shot(pb, "web-online-ben.png");
  } else if (scenario === "desktop") {
    const script = "wait 0.1\ntap TitleScene/ProfileLayout/NameField\n" + "key backspace\n".repeat(8) + "type Dora\n" +
      "tap TitleScene/ProfileLayout/Continue\ntap TitleScene/TitleLayout/Play\nwait 0.5\ntap TitleScene/ProfileDlg/dlg/0m\n" +
      "wait 0.5\ntap TitleScene/TitleLayout/PlayType/Online\nwait 0.5\ntap TitleScene/SelectPlayersDlg/dlg/Toggle2\n" +
      "tap TitleScene/SelectPlayersDlg/dlg/Confirm\nwait 6\ntree " + h.path.join(work, "desk.json") + "\nwait 30\n";
    h.startDesktop(h.path.join(work, "desk"), server.port, script);
    const page = await h.openGame(browser, server.url);
    await onlineTwoSeats(page, "Pia");
    await seatedWith(page, "Dora");
    await h.shot(page, "web-with-desktop.png");
    for (let i = 0; i < 100 && !h.fs.existsSync(h.path.join(work, "desk.json")); i++) await h.sleep(200);
    const desk = JSON.parse(h.fs.readFileSync(h.path.join(work, "desk.json"), "utf8"));
    h.assert.ok(desk.objects.some((o) => o.active && o.text === "Pia"), "the desktop seats the page's player");
  } else if (scenario === "room_code") {
    const treeFile = h.path.join(work, "host.json");
    const script = "wait 0.1\ntap TitleScene/ProfileLayout/NameField\n" + "key backspace\n".repeat(8) + "type Hal\n" +
      "tap TitleScene/ProfileLayout/Continue\ntap TitleScene/TitleLayout/Play\nwait 0.5\ntap TitleScene/ProfileDlg/dlg/0m\n" +
      "wait 0.5\ntap TitleScene/TitleLayout/PlayType/Friends\nwait 0.4\ntap TitleScene/PrivateRoomDlg/dlg/Create\nwait 0.4\n" +
      "tap TitleScene/SelectPlayersDlg/dlg/Toggle2\ntap TitleScene/SelectPlayersDlg/dlg/Confirm\nwait 2\ntree " + treeFile +
      "\nwait 40\n";
    h.startDesktop(h.path.join(work, "host"), server.port, script);
    for (let i = 0; i < 150 && !h.fs.existsSync(treeFile); i++) await h.sleep(200);
    await h.sleep(300);
    const host = JSON.parse(h.fs.readFileSync(treeFile, "utf8"));
    const shown = host.objects.find((o) => o.path === "Table/ShareRoomCodeDlg/dlg/code").text;
    const code = shown.slice(-5);
    h.assert.match(code, /^[A-Z0-9]{4}2$/, "a code for two seats: " + shown);
    const page = await h.openGame(browser, server.url);
    await h.toPlayTypes(page, "Ivy");
    await h.tap(page, "TitleScene/TitleLayout/PlayType/Friends");
    await h.waitForObject(page, "TitleScene/PrivateRoomDlg/dlg/Join");
    await h.sleep(500);
    await h.tap(page, "TitleScene/PrivateRoomDlg/dlg/Join");
    await h.waitForObject(page, "TitleScene/PrivateRoomJoinDlg/dlg/CodeInput");
    await h.sleep(500);
    await h.tap(page, "TitleScene/PrivateRoomJoinDlg/dlg/CodeInput");
    await page.keyboard.type(code);
    await h.tap(page, "TitleScene/PrivateRoomJoinDlg/dlg/Join");
    await h.waitFor(page, () => ZepoPage.tree().screen === "GameScene_2P", 10000, "the private room's table");
    await seatedWith(page, "Hal");
    await h.shot(page, "web-room-code.png");
  } else if (scenario === "share") {
    const context = await browser.createBrowserContext();
    await context.overridePermissions(server.url.replace(/\/$/, ""), ["clipboard-read", "clipboard-write",
                                                                      "clipboard-sanitized-write"]);
    const page = await h.openGame(context, server.url);
    await h.toPlayTypes(page, "Sue");
    await h.tap(page, "TitleScene/TitleLayout/PlayType/Friends");
    await h.waitForObject(page, "TitleScene/PrivateRoomDlg/dlg/Create");
    await h.sleep(500);
    await h.tap(page, "TitleScene/PrivateRoomDlg/dlg/Create");
    await h.waitForObject(page, "TitleScene/SelectPlayersDlg/dlg/Toggle2");
    await h.sleep(500);
    await h.tap(page, "TitleScene/SelectPlayersDlg/dlg/Toggle2");
    await h.tap(page, "TitleScene/SelectPlayersDlg/dlg/Confirm");
    await h.waitForObject(page, "Table/ShareRoomCodeDlg/dlg/share", 20000);
    await h.sleep(800);
    const shown = (await h.tree(page)).get("Table/ShareRoomCodeDlg/dlg/code").text;
    const code = shown.slice(-5);
    h.assert.match(code, /^[A-Z0-9]{4}2$/, "a code for two seats: " + shown);
    await h.tap(page, "Table/ShareRoomCodeDlg/dlg/share");
    await h.sleep(500);
    const clip = await page.evaluate(() => navigator.clipboard.readText());
    h.assert.ok(clip.includes(code), "the invitation on the clipboard carries the code: " + clip);
    await h.shot(page, "web-share.png");
  } else {
    throw new Error("no such scenario: " + scenario);
  }
});
