// The page around the game's module: draws its drawing lists on the canvas,
// measures text with the browser's fonts, turns page events into the
// game's input, and plays its sound through Web Audio.
"use strict";

const ZepoPage = (() => {
  const canvas = document.getElementById("table");
  const screen = canvas.getContext("2d", { alpha: false });
  let ctx = screen;  // where drawing goes now: the screen, or the backdrop
  const sprites = new Map();  // name -> {img, ok, w, h}
  let manifest = {};
  let lastFrame = null;
  let ready = false;
  const FONT = '"DejaVu Sans", "Noto Sans", "Noto Sans CJK SC", "WenQuanYi Micro Hei", sans-serif';

  // --- pictures: every sprite of the manifest, fetched once
  function loadSprites() {
    return fetch("assets/manifest.json").then((r) => r.json()).then((m) => {
      manifest = m;
      return Promise.all(Object.keys(m).map((name) => new Promise((done) => {
        const img = new Image();
        const s = { img, ok: false, w: 0, h: 0 };
        sprites.set(name, s);
        img.onload = () => { s.ok = true; s.w = img.naturalWidth || 1; s.h = img.naturalHeight || 1; done(); };
        img.onerror = () => { console.log("sprite " + name + " did not load"); done(); };
        img.src = "assets/" + name + "." + m[name];
      })));
    }).catch((e) => console.log("sprites: " + e));
  }

  function css(r, g, b, a) {
    return "rgba(" + Math.round(r * 255) + "," + Math.round(g * 255) + "," + Math.round(b * 255) + "," + a + ")";
  }

  // Pictures are vectors: drawing one straight from its SVG rasterises it
  // again every frame. Each is drawn once per size step instead (steps of
  // sqrt(2) of its drawn size, as the desktop does), tinted when asked, and
  // that bitmap is what each frame copies.
  const bitmaps = new Map();  // "name|side|rgb" -> canvas
  function bitmap(name, s, pw, ph, r, g, b) {
    const longest = Math.max(pw * (s.w >= s.h ? 1 : s.w / s.h), ph * (s.h > s.w ? 1 : s.h / s.w), pw, ph, 1);
    const side = Math.min(2048, Math.pow(2, Math.ceil(2 * Math.log2(Math.max(8, longest))) / 2));
    const tint = r > 0.999 && g > 0.999 && b > 0.999 ? "" : r.toFixed(3) + "," + g.toFixed(3) + "," + b.toFixed(3);
    const key = name + "|" + Math.round(side) + "|" + tint;
    let c = bitmaps.get(key);
    if (c) {
      bitmaps.delete(key);  // most recently used last
      bitmaps.set(key, c);
      return c;
    }
    while (bitmaps.size >= 400) bitmaps.delete(bitmaps.keys().next().value);
    const bw = Math.max(1, Math.round(s.w >= s.h ? side : side * s.w / s.h));
    const bh = Math.max(1, Math.round(s.h > s.w ? side : side * s.h / s.w));
    c = document.createElement("canvas");
    c.width = bw; c.height = bh;
    const t = c.getContext("2d");
    t.drawImage(s.img, 0, 0, bw, bh);
    if (tint) {
      t.globalCompositeOperation = "multiply";
      t.fillStyle = css(r, g, b, 1);
      t.fillRect(0, 0, bw, bh);
      t.globalCompositeOperation = "destination-in";
      t.drawImage(s.img, 0, 0, bw, bh);
    }
    bitmaps.set(key, c);
    return c;
  }

  function clipMask(m) {
    if (!m) return;
    ctx.beginPath();
    ctx.rect(m[0], m[1], m[2] - m[0], m[3] - m[1]);
    ctx.clip();
  }

  // A radial fill from 12 o'clock, as a wedge in local units (y up).
  function wedge(hw, hh, fill, clockwise) {
    const r = Math.hypot(hw, hh) * 1.5;
    const start = -Math.PI / 2, sweep = fill * 2 * Math.PI;
    ctx.beginPath();
    ctx.moveTo(0, 0);
    // The drawing frame has y down: a growing angle turns clockwise on screen.
    ctx.arc(0, 0, r, start, clockwise ? start + sweep : start - sweep, !clockwise);
    ctx.closePath();
    ctx.clip();
  }

  function drawImage(it) {
    const [, a, b, c, d, tx, ty, w, h, cr, cg, cb, ca, method, amount, clockwise, keepAspect, name, mask] = it;
    let hw = w / 2, hh = h / 2;
    if (hw <= 0 || hh <= 0) return;
    const s = name ? sprites.get(name) : null;
    if (name && (!s || !s.ok)) return;
    if (s && keepAspect) {
      const asp = s.w / s.h;
      if (hw / hh > asp) hw = hh * asp; else hh = hw / asp;
    }
    const fill = Math.max(0, Math.min(1, amount));
    if (method !== 0 && fill <= 0) return;
    ctx.save();
    clipMask(mask);
    // Local units with y down, so pictures stand upright.
    ctx.setTransform(a, b, -c, -d, tx, ty);
    if (method === 1 && fill < 1) {
      ctx.beginPath();
      if (clockwise) ctx.rect(-hw, -hh, 2 * hw * fill, 2 * hh); else ctx.rect(hw - 2 * hw * fill, -hh, 2 * hw * fill, 2 * hh);
      ctx.clip();
    } else if (method === 2 && fill < 1) {
      ctx.beginPath();
      // Vertical fills grow from the bottom (clockwise) or the top.
      if (clockwise) ctx.rect(-hw, hh - 2 * hh * fill, 2 * hw, 2 * hh * fill); else ctx.rect(-hw, -hh, 2 * hw, 2 * hh * fill);
      ctx.clip();
    } else if (method === 3 && fill < 1) {
      wedge(hw, hh, fill, clockwise);
    }
    ctx.globalAlpha = ca;
    if (!s) {
      ctx.fillStyle = css(cr, cg, cb, 1);
      ctx.fillRect(-hw, -hh, 2 * hw, 2 * hh);
    } else {
      const px = Math.hypot(a, b) * 2 * hw, py = Math.hypot(c, d) * 2 * hh;
      ctx.drawImage(bitmap(name, s, px, py, cr, cg, cb), -hw, -hh, 2 * hw, 2 * hh);
    }
    ctx.restore();
  }

  // Rich-text runs -> lines of {pieces, width, align}, greedy at spaces; a
  // word wider than the line is cut between characters.
  function layout(runs, px, maxW) {
    const lines = [{ pieces: [], w: 0, align: runs.length ? runs[0].align : 1 }];
    const put = (text, run) => {
      ctx.font = (run.bold ? "bold " : "") + px + "px " + FONT;
      const w = ctx.measureText(text).width;
      const line = lines[lines.length - 1];
      line.pieces.push({ text, run, x: line.w, w });
      line.w += w;
    };
    for (let i = 0; i < runs.length; i++) {
      const run = runs[i];
      if (run.newline && i > 0) lines.push({ pieces: [], w: 0, align: run.align });
      const words = run.text.match(/[^ ]+ *| +/g) || [];
      for (const word of words) {
        ctx.font = (run.bold ? "bold " : "") + px + "px " + FONT;
        const ww = ctx.measureText(word.trimEnd()).width;
        let line = lines[lines.length - 1];
        if (line.w > 0 && line.w + ww > maxW) {
          lines.push({ pieces: [], w: 0, align: run.align });
          line = lines[lines.length - 1];
          if (/^ +$/.test(word)) continue;
        }
        if (ww > maxW && maxW > 0) {
          // Cut by characters.
          let cur = "";
          for (const ch of Array.from(word)) {
            if (ctx.measureText(cur + ch).width > maxW - line.w && (cur || line.w > 0)) {
              if (cur) put(cur, run);
              lines.push({ pieces: [], w: 0, align: run.align });
              line = lines[lines.length - 1];
              cur = "";
            }
            cur += ch;
          }
          if (cur) put(cur, run);
        } else {
          put(word, run);
        }
      }
    }
    for (const l of lines) {
      // Trailing spaces do not count towards alignment.
      const last = l.pieces[l.pieces.length - 1];
      if (last && / +$/.test(last.text)) {
        ctx.font = (last.run.bold ? "bold " : "") + px + "px " + FONT;
        l.w = last.x + ctx.measureText(last.text.trimEnd()).width;
      }
    }
    return lines;
  }
  const lineHeight = (px) => Math.ceil(px * 1.17);

  function drawText(it) {
    const [, a, b, c, d, tx, ty, w, h, size, rawRuns, mask] = it;
    const ppu = Math.sqrt(Math.abs(a * d - b * c));
    const px = Math.round(size * ppu);
    if (ppu <= 1e-6 || px < 2 || px > 1000) return;
    const runs = rawRuns.map((r) => ({ text: r[0], color: [r[1], r[2], r[3], r[4]], bold: r[5] === 1, align: r[6], newline: r[7] === 1 }));
    const boxW = w * ppu, boxH = h * ppu;
    let lines = layout(runs, px, boxW > 0 ? boxW + 0.5 : 1e9);
    const lh = lineHeight(px);
    const maxLines = boxH > 0 ? Math.max(1, Math.floor(boxH / lh + 0.5)) : 1000;
    if (lines.length > maxLines) lines = lines.slice(0, maxLines);
    ctx.save();
    clipMask(mask);
    // Pixel-sized units, y down, origin at the label's centre.
    ctx.setTransform(a / ppu, b / ppu, -c / ppu, -d / ppu, tx, ty);
    ctx.textBaseline = "middle";
    const total = lines.length * lh;
    let y = -total / 2 + lh / 2;
    for (const l of lines) {
      const x0 = l.align === 0 ? -boxW / 2 : l.align === 2 ? boxW / 2 - l.w : -l.w / 2;
      for (const p of l.pieces) {
        ctx.font = (p.run.bold ? "bold " : "") + px + "px " + FONT;
        const col = p.run.color;
        ctx.fillStyle = css(col[0], col[1], col[2], col[3]);
        ctx.fillText(p.text, x0 + p.x, y);
      }
      y += lh;
    }
    ctx.restore();
  }

  const backdrop = document.createElement("canvas");
  let backdropKey = "";
  function coversTable(it, box) {
    // ["i", a, b, c, d, tx, ty, w, h, r, g, b, alpha, fill method, amount, clockwise, keep aspect, sprite, mask]
    if (it[0] !== "i" || it[18] || it[16] || (it[13] !== 0 && it[14] < 1)) return false;
    const [a, b, c, d, tx, ty, w, h] = it.slice(1, 9);
    const [, , offX, offY, scale] = box;
    const cx = offX + 960 * scale, cy = offY + 540 * scale;
    return Math.abs(b) < 1e-4 && Math.abs(c) < 1e-4 && Math.abs(tx - cx) < 1 && Math.abs(ty - cy) < 1 &&
           Math.abs(a) * w >= 1920 * scale - 1 && Math.abs(d) * h >= 1080 * scale - 1;
  }

  // Items [from, to) of frame f on c; the first call of a frame clears.
  function paint(c, f, from, to, over) {
    const [w, h, offX, offY, scale] = f.box;
    const saved = ctx;
    ctx = c;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    if (!over) {
      ctx.fillStyle = "#000";
      ctx.fillRect(0, 0, w, h);
      ctx.fillStyle = "rgb(14,22,30)";
      ctx.fillRect(offX, offY, 1920 * scale, 1080 * scale);
    }
    // What lies off the table (a panel slid out) stays out of the bars.
    ctx.save();
    ctx.beginPath();
    ctx.rect(offX, offY, 1920 * scale, 1080 * scale);
    ctx.clip();
    for (let i = from; i < to; i++) {
      const it = f.items[i];
      if (it[0] === "i") drawImage(it); else drawText(it);
    }
    ctx.restore();
    ctx = saved;
  }

  function draw(json) {
    lastFrame = json;
    if (!ready) return;
    const f = JSON.parse(json);
    const [w, h, offX, offY, scale] = f.box;
    if (canvas.width !== w || canvas.height !== h) { canvas.width = w; canvas.height = h; }
    // The layers at the bottom that cover the whole table without turning
    // (background, tints) change seldom: they are laid once into a bitmap
    // that each frame copies, rather than blended anew.
    let under = 0;
    while (under < f.items.length && coversTable(f.items[under], f.box)) under++;
    const key = JSON.stringify([f.box, f.items.slice(0, under)]);
    if (key !== backdropKey) {
      backdropKey = key;
      backdrop.width = w; backdrop.height = h;
      paint(backdrop.getContext("2d"), f, 0, under);
    }
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalCompositeOperation = "copy";
    ctx.drawImage(backdrop, 0, 0);
    ctx.globalCompositeOperation = "source-over";
    paint(ctx, f, under, f.items.length, true);
    if (!window.zepoFramesDrawn) window.zepoFirstFrameAt = performance.now();  // since navigation began
    window.zepoFramesDrawn = (window.zepoFramesDrawn || 0) + 1;
  }

  function measure(runsJson, px, width, wantHeight) {
    const runs = JSON.parse(runsJson).map((r) => ({ text: r[0], bold: r[1] === 1, align: 1, newline: r[2] === 1 }));
    const lines = layout(runs, px, width);
    if (wantHeight) return lines.length * lineHeight(px);
    return Math.max(0, ...lines.map((l) => l.w));
  }

  // --- sizes and input
  function size() {
    const dpr = window.devicePixelRatio || 1;
    const w = Math.max(1, Math.round(canvas.clientWidth * dpr)), h = Math.max(1, Math.round(canvas.clientHeight * dpr));
    Module._zepo_resize(w, h, dpr);
    document.getElementById("hint").classList.toggle("show", canvas.clientHeight > canvas.clientWidth);
  }
  function at(e) {
    const r = canvas.getBoundingClientRect(), dpr = window.devicePixelRatio || 1;
    return [(e.clientX - r.left) * dpr, (e.clientY - r.top) * dpr];
  }
  const withText = (s, fn) => { const p = allocateUTF8(s); try { fn(p); } finally { _free(p); } };

  function listen() {
    // One pointer at a time, as the game takes taps: a second finger is ignored.
    let active = null;
    canvas.addEventListener("pointerdown", (e) => {
      ZepoAudio.unlock();
      if (active !== null) return;
      active = e.pointerId;
      canvas.setPointerCapture(e.pointerId);
      if (!typing) canvas.focus({ preventScroll: true });
      const [x, y] = at(e);
      Module._zepo_pointer(0, x, y);
      e.preventDefault();
    });
    canvas.addEventListener("pointermove", (e) => {
      if (e.pointerId !== active) return;
      const [x, y] = at(e);
      Module._zepo_pointer(1, x, y);
    });
    const up = (e) => {
      if (e.pointerId !== active) return;
      active = null;
      const [x, y] = at(e);
      Module._zepo_pointer(2, x, y);
      // A phone shows its keyboard only for a focus made during the tap.
      if (e.type === "pointerup" && Module._zepo_text_field_at(x, y)) keys.focus({ preventScroll: true });
    };
    canvas.addEventListener("pointerup", up);
    canvas.addEventListener("pointercancel", up);
    canvas.addEventListener("contextmenu", (e) => e.preventDefault());
    canvas.addEventListener("wheel", (e) => {
      const [x, y] = at(e);
      Module._zepo_wheel(x, y, e.deltaY * (e.deltaMode === 1 ? 16 : 1));
      e.preventDefault();
    }, { passive: false });
    window.addEventListener("keydown", (e) => {
      ZepoAudio.unlock();
      if (e.isComposing || e.ctrlKey || e.metaKey || e.altKey) return;
      if (e.key === "Escape") Module._zepo_key(0, 0);
      else if (e.key === "Enter") Module._zepo_key(1, 0);
      else if (e.key === "Backspace") Module._zepo_key(2, 0);
      // While the text field has the keys, what they type comes as input.
      else if (!typing && e.key.length >= 1 && Array.from(e.key).length === 1) withText(e.key, (p) => Module._zepo_key(3, p));
      else return;
      e.preventDefault();
    });
    keys.addEventListener("input", (e) => {
      if (e.isComposing) return;
      if (e.inputType === "deleteContentBackward") Module._zepo_key(2, 0);
      else if (e.data) withText(e.data, (p) => Module._zepo_key(3, p));
      keys.value = "";
    });
    keys.addEventListener("compositionend", (e) => {
      if (e.data) withText(e.data, (p) => Module._zepo_key(3, p));
      keys.value = "";
    });
    // The back gesture (or button) is the game's back key: the page keeps
    // one history entry of its own to catch it.
    history.pushState({ zepo: 1 }, "");
    window.addEventListener("popstate", () => {
      Module._zepo_key(0, 0);
      history.pushState({ zepo: 1 }, "");
    });
    document.addEventListener("visibilitychange", () => Module._zepo_pause(document.hidden ? 1 : 0));
    window.addEventListener("resize", size);
    // Pinch and double-tap zoom stay off in browsers that ignore the viewport's say.
    document.addEventListener("gesturestart", (e) => e.preventDefault());
    document.addEventListener("touchmove", (e) => { if (e.touches.length > 1) e.preventDefault(); }, { passive: false });
    const full = document.getElementById("full");
    if (document.fullscreenEnabled) {
      full.hidden = false;
      full.addEventListener("click", () => {
        if (document.fullscreenElement) { document.exitFullscreen(); return; }
        document.documentElement.requestFullscreen({ navigationUI: "hide" }).then(() => {
          if (screen.orientation && screen.orientation.lock) screen.orientation.lock("landscape").catch(() => {});
        }).catch(() => {});
      });
      document.addEventListener("fullscreenchange", () => setTimeout(size, 50));
    }
  }

  const keys = document.getElementById("keys");
  let typing = false;
  let spritesLoaded = null;
  return {
    // Called by the module once its device runs.
    ready() {
      document.getElementById("status").textContent = "";
      (spritesLoaded || Promise.resolve()).then(() => {
        ready = true;
        listen();
        size();
        if (lastFrame) draw(lastFrame);
        window.zepoReady = true;
      });
    },
    startLoading() { spritesLoaded = loadSprites(); },
    draw, measure,
    // A text field of the game is edited (true) or no longer.
    textFocus(on) {
      typing = on;
      keys.value = "";
      if (on) keys.focus({ preventScroll: true }); else { keys.blur(); canvas.focus({ preventScroll: true }); }
    },
    // For tests and the console: the screen's objects, and where one lies
    // in CSS pixels of the page.
    tree() { return JSON.parse(UTF8ToString(Module._zepo_tree())); },
    where(path) {
      const xy = _malloc(8);
      try {
        withText(path, (p) => { this._found = Module._zepo_where(p, xy); });
        if (!this._found) return null;
        const dpr = window.devicePixelRatio || 1, r = canvas.getBoundingClientRect();
        return { x: r.left + HEAPF32[xy >> 2] / dpr, y: r.top + HEAPF32[(xy >> 2) + 1] / dpr };
      } finally { _free(xy); }
    },
    // For tests: pixels that differ between the screen as drawn (over the
    // kept bottom layers) and the same frame drawn from nothing.
    staleAfterWholeRedraw() {
      if (!lastFrame) return -1;
      const w = canvas.width, h = canvas.height;
      const before = screen.getImageData(0, 0, w, h).data;
      backdropKey = "";
      draw(lastFrame);
      const after = screen.getImageData(0, 0, w, h).data;
      let differ = 0;
      const where = [w, h, -1, -1];  // the box of the pixels that differ
      for (let i = 0; i < before.length; i += 4)
        if (Math.abs(before[i] - after[i]) + Math.abs(before[i + 1] - after[i + 1]) + Math.abs(before[i + 2] - after[i + 2]) > 24) {
          differ++;
          const x = (i / 4) % w, y = Math.floor(i / 4 / w);
          where[0] = Math.min(where[0], x); where[1] = Math.min(where[1], y);
          where[2] = Math.max(where[2], x); where[3] = Math.max(where[3], y);
        }
      this.lastStale = where;
      return differ;
    },
    // How many colours the canvas shows (every 4th pixel each way).
    colours() {
      const d = ctx.getImageData(0, 0, canvas.width, canvas.height).data, seen = new Set();
      for (let y = 0; y < canvas.height; y += 4)
        for (let x = 0; x < canvas.width; x += 4) { const i = (y * canvas.width + x) * 4; seen.add((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]); }
      return seen.size;
    },
    quit() {
      const s = document.getElementById("status");
      s.textContent = "The game has ended. Reload the page to play again.";
      s.style.background = "rgba(0,0,0,0.7)";
    },
  };
})();

const ZepoAudio = (() => {
  let ac = null, master = null, masterVolume = 1;
  const pcm = new Map();      // id -> {data, channels, rate}
  const buffers = new Map();  // id -> AudioBuffer
  const sources = new Map();  // source -> {gain, node, clip, loop, until, pending}
  let started = 0;  // sounds started, for tests

  function buffer(id) {
    let b = buffers.get(id);
    if (b || !ac) return b;
    const c = pcm.get(id);
    if (!c) return null;
    const frames = Math.floor(c.data.length / c.channels);
    b = ac.createBuffer(c.channels, Math.max(1, frames), c.rate);
    for (let ch = 0; ch < c.channels; ch++) {
      const out = b.getChannelData(ch);
      for (let i = 0; i < frames; i++) out[i] = c.data[i * c.channels + ch] / 32768;
    }
    buffers.set(id, b);
    return b;
  }
  function source(id) {
    let s = sources.get(id);
    if (!s) { s = { gain: null, node: null, clip: 0, loop: false, until: 0, pending: false, volume: 1 }; sources.set(id, s); }
    if (ac && !s.gain) { s.gain = ac.createGain(); s.gain.connect(master); s.gain.gain.value = s.volume; }
    return s;
  }
  function start(id, s) {
    const b = buffer(s.clip);
    if (!b) return;
    const n = ac.createBufferSource();
    n.buffer = b;
    n.loop = s.loop;
    n.connect(s.gain);
    n.start();
    started++;
    s.node = n;
    s.until = s.loop ? Infinity : ac.currentTime + b.duration;
  }
  return {
    clip(id, samples, channels, rate) { pcm.set(id, { data: new Int16Array(samples), channels, rate }); },
    play(id, clip, volume, loop) {
      const s = source(id);
      this.stop(id);
      s.clip = clip; s.loop = loop; s.volume = volume;
      if (!ac) { s.pending = loop; return; }  // silent until the first tap; music waits for it
      s.gain.gain.value = volume;
      start(id, s);
    },
    stop(id) {
      const s = sources.get(id);
      if (!s) return;
      s.pending = false;
      if (s.node) { try { s.node.stop(); } catch (e) {} s.node.disconnect(); s.node = null; }
      s.until = 0;
    },
    volume(id, v) { const s = source(id); s.volume = v; if (s.gain) s.gain.gain.value = v; },
    master(v) { masterVolume = v; if (master) master.gain.value = v; },
    playing(id) {
      const s = sources.get(id);
      if (!s) return false;
      if (!ac) return s.pending;
      return !!s.node && ac.currentTime < s.until;
    },
    // For tests: whether sound is on yet, clips handed over, sounds started.
    stats() { return { unlocked: !!ac, clips: pcm.size, started }; },
    unlock() {
      if (ac) { if (ac.state === "suspended") ac.resume(); return; }
      const Ctx = window.AudioContext || window.webkitAudioContext;
      if (!Ctx) return;
      ac = new Ctx();
      master = ac.createGain();
      master.gain.value = masterVolume;
      master.connect(ac.destination);
      for (const [id, s] of sources) {
        source(id);
        if (s.pending) { s.pending = false; start(id, s); }
      }
    },
  };
})();

var Module = {
  canvas: document.getElementById("table"),
  print: (t) => console.log(t),
  printErr: (t) => console.log(t),
};
ZepoPage.startLoading();
