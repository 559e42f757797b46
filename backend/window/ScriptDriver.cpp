/*
 * Turns script text into a list of commands, then plays that list on a stage. Parsing touches no
 * stage, so a caller can refuse a script with a bad line before any of it has run. Each command
 * carries its line number from the parser to the runner, whose errors and notes use it to point
 * back into the script. Errors stop the run and are kept in the driver, while notes go to a stream
 * and let it continue.
 */
#include "backend/window/ScriptDriver.h"

#include <cmath>
#include <fstream>
#include <istream>
#include <ostream>

#include "backend/window/FileWrite.h"
#include "backend/window/ObjectPaths.h"
#include "backend/window/Stage.h"
#include "backend/window/TreeDump.h"
#include "engine/Clipboard.h"
#include "engine/Device.h"

namespace zepo::window {

namespace {

// An all-blank string must return early: substr() would throw if given npos as its start.
std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  const size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

}  // namespace

// Commands are appended to `out` without clearing it, so after a failure it still holds those read
// before the bad line.
bool parseScript(std::istream& in, std::vector<ScriptCommand>& out, std::string& err) {
  std::string raw;
  int n = 0;
  while (std::getline(in, raw)) {
    ++n;
    // The carriage return has to leave `raw` itself, since `type` takes its text from there and
    // would otherwise type it.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    const std::string line = trim(raw);
    if (line.empty() || line[0] == '#') continue;
    const size_t sp = line.find_first_of(" \t");
    const std::string word = line.substr(0, sp);
    std::string arg = sp == std::string::npos ? "" : line.substr(sp + 1);
    ScriptCommand c{ScriptCommand::Kind::Tap, {}, 0, n};
    auto bad = [&](const std::string& why) {
      err = "line " + std::to_string(n) + ": " + why;
      return false;
    };
    if (word == "type") {
      // The text as written, but without the one separating space.
      c.kind = ScriptCommand::Kind::Type;
      // Only blanks can precede the command word, so the first match is the command. With two
      // blanks before "type" and two after it, `at` is 6 and the text starts at 7, keeping the
      // second blank. A bare "type" puts `at` at the end and is refused below.
      const size_t at = raw.find("type") + 4;
      c.arg = at < raw.size() ? raw.substr(at + 1) : "";
      if (c.arg.empty()) return bad("type needs the text to type");
      out.push_back(c);
      continue;
    }
    arg = trim(arg);
    if (word == "tap") {
      if (arg.empty()) return bad("tap needs a path");
      c.kind = ScriptCommand::Kind::Tap;
    } else if (word == "key") {
      if (arg != "escape" && arg != "enter" && arg != "backspace")
        return bad("key takes escape, enter or backspace, not '" + arg + "'");
      c.kind = ScriptCommand::Kind::Key;
    } else if (word == "wait") {
      char* end = nullptr;
      const double s = std::strtod(arg.c_str(), &end);
      // strtod() stops at the first character it cannot read, so "2s" fails the end test. An empty
      // string would pass that test and needs its own, and "inf" and "nan" are readable numbers
      // that isfinite() turns away. The upper limit is one day.
      if (arg.empty() || !end || *end != '\0' || !std::isfinite(s) || s < 0 || s > 86400)
        return bad("wait needs a number of seconds, not '" + arg + "'");
      c.kind = ScriptCommand::Kind::Wait;
      c.seconds = s;
    } else if (word == "shot") {
      if (arg.empty()) return bad("shot needs a file name");
      c.kind = ScriptCommand::Kind::Shot;
    } else if (word == "tree") {
      if (arg.empty()) return bad("tree needs a file name");
      c.kind = ScriptCommand::Kind::Tree;
    } else if (word == "clipboard") {
      if (arg.empty()) return bad("clipboard needs a file name");
      c.kind = ScriptCommand::Kind::Clipboard;
    } else {
      return bad("unknown command '" + word + "' (tap, key, type, wait, shot, tree, clipboard)");
    }
    c.arg = arg;
    out.push_back(c);
  }
  return true;
}

// Returns false always, so that callers can store the message and leave in one statement.
bool ScriptDriver::fail(const ScriptCommand& c, const std::string& what) {
  mError = "line " + std::to_string(c.line) + ": " + what;
  return false;
}

// Sends a press and release to the object's position on the canvas, not to the object itself, so
// whatever lies on top receives them.
bool ScriptDriver::tap(const ScriptCommand& c) {
  engine::Device& d = mStage.device();
  engine::GameObject* root = screenRoot(d);
  if (!root) return fail(c, "tap " + c.arg + ": no screen is loaded");
  std::string reached;
  // `reached` is filled by this first search alone, so the error below describes how far the path
  // got within the screen.
  engine::GameObject* o = resolvePath(*root, c.arg, &reached);
  // Layers kept over every screen (the ads) are reached by their own name.
  if (!o) o = resolvePath(d.sceneRoot(), c.arg);
  if (!o)
    return fail(c, "tap " + c.arg + ": no object at that path" +
                       (reached.empty() ? std::string(" (no part of it was found)") : " (found up to " + reached + ")"));
  if (!o->activeInHierarchy()) return fail(c, "tap " + c.arg + ": the object is not active");
  const engine::Vec3 w = o->worldPosition();
  const engine::Vec2 p = engine::worldToCanvas({w.x, w.y});
  // The same hit test as a mouse; say so when the tap will land elsewhere.
  engine::GameObject* target = d.input().pointerTargetAt(p);
  // Neither case is a failure, and the tap is still sent. A target above or below the object in
  // the hierarchy counts as a hit: tapping a label whose parent takes the tap gives no note.
  if (!target) {
    mNotes << "zepo: line " << c.line << ": tap " << c.arg << ": nothing takes taps there\n";
  } else if (target != o && !o->isChildOf(target) && !target->isChildOf(o)) {
    mNotes << "zepo: line " << c.line << ": tap " << c.arg << " lands on " << pathOf(*target, *root) << "\n";
  }
  d.input().pointerDown(p);
  d.input().pointerUp(p);
  return true;
}

bool ScriptDriver::run(const std::vector<ScriptCommand>& cmds) {
  engine::Device& d = mStage.device();
  // A stage that has not yet run a frame gets one before the first command; a stage already
  // running gets no extra one.
  if (d.clock().frameCount() == 0) mStage.frame();
  for (const auto& c : cmds) {
    // Quitting counts as success even though the remaining commands are skipped, so error() is not
    // set.
    if (d.quitRequested()) {
      mNotes << "zepo: the app quit before line " << c.line << "\n";
      return true;
    }
    switch (c.kind) {
      case ScriptCommand::Kind::Tap:
        if (!tap(c)) return false;
        mStage.frame();
        break;
      case ScriptCommand::Kind::Key:
        // The last branch takes any other word as backspace, relying on parseScript() to admit
        // only the three names.
        if (c.arg == "escape") d.input().backKey();
        else if (c.arg == "enter") d.input().submit();
        else d.input().backspace();
        mStage.frame();
        break;
      case ScriptCommand::Kind::Type:
        d.input().typeText(c.arg);
        mStage.frame();
        break;
      case ScriptCommand::Kind::Wait: mStage.run(c.seconds); break;
      case ScriptCommand::Kind::Shot: {
        std::string err;
        if (!mStage.shot(c.arg, err)) return fail(c, "shot " + c.arg + ": " + err);
        break;
      }
      case ScriptCommand::Kind::Tree: {
        std::string err;
        if (!writeWholeFile(c.arg, dumpScreen(d).dump(1) + "\n", err)) return fail(c, "tree " + c.arg + ": " + err);
        break;
      }
      case ScriptCommand::Kind::Clipboard: {
        std::string err;
        if (!writeWholeFile(c.arg, engine::clipboard(d).text(), err)) return fail(c, "clipboard " + c.arg + ": " + err);
        break;
      }
    }
  }
  return true;
}

}  // namespace zepo::window
