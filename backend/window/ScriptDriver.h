#pragma once
#include <iosfwd>
#include <string>
#include <vector>

namespace zepo::window {

class Stage;

// One line of a script:
//   tap PATH        a tap at the centre of the object at PATH (see ObjectPaths.h)
//   key escape      also: key enter, key backspace
//   type TEXT       the rest of the line, into the focused text input
//   wait SECONDS    frames for that long
//   shot FILE.png   the rendered frame
//   tree FILE.json  the current screen's objects
//   clipboard FILE  the clipboard's text, as it stands
// Blank lines and lines starting with '#' are skipped. Each tap, key and
// type is followed by one frame, so its effect shows at once.
struct ScriptCommand {
  enum class Kind { Tap, Key, Type, Wait, Shot, Tree, Clipboard };
  Kind kind;
  std::string arg;
  double seconds = 0;
  int line = 0;
};

// Reads a whole script; false with "line N: ..." in `err` at the first bad line.
bool parseScript(std::istream& in, std::vector<ScriptCommand>& out, std::string& err);

// Runs a script on a stage. A command that cannot be done (an object that
// is not there or not active, a file that cannot be written) stops the
// script with a message naming the line.
class ScriptDriver {
 public:
  ScriptDriver(Stage& stage, std::ostream& notes) : mStage(stage), mNotes(notes) {}
  // True when every command ran; false with error() set.
  bool run(const std::vector<ScriptCommand>& cmds);
  const std::string& error() const { return mError; }

 private:
  bool tap(const ScriptCommand& c);
  bool fail(const ScriptCommand& c, const std::string& what);

  Stage& mStage;
  std::ostream& mNotes;
  std::string mError;
};

}  // namespace zepo::window
