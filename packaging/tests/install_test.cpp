// The install and the Debian packages: an installed zepo that was moved
// elsewhere still draws the table from its own pictures, and the packages
// hold what they promise.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Reads the whole file, zero bytes included, so it serves for binaries as well as text. A file
// that cannot be opened gives an empty string.
std::string slurp(const fs::path& p) {
  std::ifstream f(p);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The shell's own lookup: it succeeds when the tool can be found on PATH, and nothing is run or
// printed.
bool have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

struct Ran {
  // Stays -1 when the command did not exit by itself, for instance when a signal ended it.
  int rc = -1;
  std::string out, err;
};

// The GNU build id of an ELF file, in hex ("" without one).
std::string buildId(const fs::path& elf) {
  const std::string cmd = "readelf -n '" + elf.string() + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return {};
  std::string out;
  char buf[4096];
  // Reads until fread returns 0, so output longer than the buffer is kept whole.
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  const size_t at = out.find("Build ID: ");
  if (at == std::string::npos) return {};
  // Skips the 10 characters of "Build ID: "; the id then runs to the first character that is not a
  // lowercase hex digit, normally the line's end.
  const size_t from = at + 10;
  return out.substr(from, out.find_first_not_of("0123456789abcdef", from) - from);
}

class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name and the process id keep tests that run side by side out of each other's
    // folders.
    dir = fs::path(::testing::TempDir()) /
          ("zepo_install_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
           std::to_string(getpid()));
    // Process ids come round again, so a folder left by an earlier run may be in the way.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // `cmd` in folder `cwd`, its output kept.
  Ran sh(const std::string& cmd, const fs::path& cwd) {
    // The redirections bind to the last command in `cmd` only: in a pipeline, the error output of
    // the earlier stages is not kept. Paths stand in single quotes, so one that contains a single
    // quote would break the command line.
    const std::string full = "cd '" + cwd.string() + "' && " + cmd + " > '" + (dir / "out.txt").string() + "' 2> '" +
                             (dir / "err.txt").string() + "'";
    Ran r;
    const int st = std::system(full.c_str());
    // system() returns a wait status, not an exit code. For a pipeline the code is that of its
    // last stage, which is why the tests that pipe mostly look at the output instead.
    r.rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    // Read back at once, because the next call writes over the same two files.
    r.out = slurp(dir / "out.txt");
    r.err = slurp(dir / "err.txt");
    return r;
  }
  fs::path dir;
};

// Distinct colours of a screenshot, sampled.
size_t colours(const fs::path& png) {
  SDL_Surface* raw = IMG_Load(png.c_str());
  if (!raw) return 0;
  // One known 32-bit format lets the loop read each pixel as a uint32_t whatever the PNG holds;
  // pitch / 4 is then the row length in pixels, padding included.
  SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(raw);
  if (!s) return 0;
  std::set<uint32_t> seen;
  // Takes every fourth pixel both ways, 240 x 135 samples for a 960x540 picture. The mask drops
  // alpha and the low three bits of each channel, so 0x00 and 0x07 count as the same shade.
  for (int y = 0; y < s->h; y += 4)
    for (int x = 0; x < s->w; x += 4) seen.insert(static_cast<const uint32_t*>(s->pixels)[y * (s->pitch / 4) + x] & 0xf8f8f8);
  SDL_FreeSurface(s);
  return seen.size();
}

// The game's script from the title to a local table. The shot has a relative name, so it lands in
// the folder the game is run from.
const char* kToTheTable =
    "wait 0.1\n"
    "tap TitleScene/ProfileLayout/Continue\n"
    "tap TitleScene/TitleLayout/Play\n"
    "wait 0.5\n"
    "tap TitleScene/ProfileDlg/dlg/0m\n"
    "wait 0.5\n"
    "tap TitleScene/TitleLayout/PlayType/Local\n"
    "wait 4\n"
    "shot table.png\n";

}  // namespace

TEST_F(Install, AMovedPrefixDrawsTheTableFromItsOwnPictures) {
  // Both prefixes lie under the test's own folder, so the move below is a plain rename within one
  // file system.
  const fs::path first = dir / "first", moved = dir / "elsewhere" / "zepo", run = dir / "run";
  Ran r = sh("'" CMAKE_BIN "' --install '" BUILD_DIR "' --prefix '" + first.string() + "'", dir);
  ASSERT_EQ(r.rc, 0) << r.err;
  for (const char* f : {"bin/zepo", "bin/zepo-sim", "bin/zepo-roomd", "share/zepo/cards/face.svg",
                        "share/applications/zepo.desktop", "share/icons/hicolor/48x48/apps/zepo.png",
                        "share/icons/hicolor/scalable/apps/zepo.svg"})
    EXPECT_TRUE(fs::exists(first / f)) << f;
  // The service's files belong to the package only.
  EXPECT_FALSE(fs::exists(first / "etc")) << "a plain install writes no /etc";
  EXPECT_FALSE(fs::exists(first / "lib/systemd")) << "a plain install writes no systemd unit";
  for (const char* name : {"zepo", "zepo-sim", "zepo-roomd"}) {
    SCOPED_TRACE(name);
    const fs::path bin = first / "bin" / name;
    // Section names are stored as text in an ELF file, so a search of its raw bytes tells whether
    // it has debug sections.
    const std::string bytes = slurp(bin);
    // Stripped, its debug info kept where gdb looks for it by build id.
    EXPECT_EQ(bytes.find(".debug_info"), std::string::npos) << "installed stripped";
    const std::string id = buildId(bin);
    // The first two digits of the id name a folder and the rest names the file, so an id of two
    // digits or fewer could not form the path: abcdef would be ab/cdef.debug.
    ASSERT_GT(id.size(), 2u);
    const fs::path debug = first / "lib/debug/.build-id" / id.substr(0, 2) / (id.substr(2) + ".debug");
    ASSERT_TRUE(fs::exists(debug)) << debug;
    EXPECT_NE(slurp(debug).find(".debug_info"), std::string::npos);
    // Stripping must have made the installed program smaller than the one in the build tree.
    EXPECT_LT(fs::file_size(bin), fs::file_size(BUILD_DIR "/" + std::string(name)));
    EXPECT_EQ(bytes.find(SOURCE_DIR "/assets"), std::string::npos) << "no path of the build tree's pictures";
    // One version for the programs and the packages.
    Ran v = sh("'" + bin.string() + "' --version", dir);
    EXPECT_EQ(v.rc, 0) << v.err;
    EXPECT_EQ(v.out, std::string(name) + " " ZEPO_VERSION "\n");
#ifdef ZEPO_HARDENED
    // Lists the dynamic section, the program headers and the dynamic symbols in one go; the four
    // checks below search that text.
    v = sh("{ readelf -W -d -l --dyn-syms '" + bin.string() + "'; }", dir);
    EXPECT_NE(v.out.find("BIND_NOW"), std::string::npos) << "-z now";
    EXPECT_NE(v.out.find("GNU_RELRO"), std::string::npos);
    EXPECT_NE(v.out.find("__stack_chk_fail"), std::string::npos) << "the stack protector";
    // The "@" before the symbol's version matters: __stack_chk_fail has "_fail" in between, so the
    // stack protector cannot satisfy this check, while a name such as __memcpy_chk@ does.
    EXPECT_NE(v.out.find("_chk@"), std::string::npos) << "fortified calls";
#endif
  }
  // A rename does not create the parent folder of its target.
  fs::create_directories(moved.parent_path());
  fs::rename(first, moved);
  fs::create_directories(run);
  // The stream is a temporary, closed at the end of this statement, so the script is fully written
  // before the game starts.
  std::ofstream(run / "script.txt") << kToTheTable;

  // From a folder outside the checkout, with nothing pointing at the source tree.
  const std::string zepo = "env -u ZEPO_ASSETS_DIR PATH=/usr/bin:/bin '" + (moved / "bin/zepo").string() +
                           "' --headless --log --seed 5 --window 960x540 --data-dir data --script script.txt";
  // ZEPO_ASSETS_DIR is removed from the environment, since a value inherited from the developer's
  // shell could lead the game to other pictures and hide a broken lookup.
  r = sh(zepo, run);
  ASSERT_EQ(r.rc, 0) << r.err;
  // The log must name the folder of the moved install, which shows the pictures are found from
  // where the program is now, not from the prefix it was installed to.
  EXPECT_NE(r.err.find("pictures: " + (moved / "share/zepo").string()), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(SOURCE_DIR), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("sprite not found"), std::string::npos) << r.err;
  EXPECT_GT(colours(run / "table.png"), 300u);

  // The same without its pictures: the check above would see it.
  fs::create_directories(run / "empty");
  // The relative name resolves against the run folder. A separate data folder keeps this run from
  // starting on what the first one left behind.
  r = sh("ZEPO_ASSETS_DIR=empty '" + (moved / "bin/zepo").string() +
             "' --headless --log --seed 5 --window 960x540 --data-dir data2 --script script.txt",
         run);
  // Missing pictures do not make the game fail, so the exit code alone would not reveal them; the
  // log line does.
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.err.find("sprite not found"), std::string::npos);
}

TEST_F(Install, ThePackagesHoldWhatTheyPromiseAndTheDesktopEntryValidates) {
#ifdef ZEPO_SANITIZED
  GTEST_SKIP() << "a sanitizer build: its binaries are too big to package in a test's time (`make test` checks them)";
#endif
  // A missing tool skips the test instead of failing it, as a machine without the Debian tools can
  // still build and run the game.
  if (!have("dpkg-deb")) GTEST_SKIP() << "dpkg-deb is not installed: the packages are not checked";
  if (!have("desktop-file-validate"))
    GTEST_SKIP() << "desktop-file-validate is not installed (scripts/install-deps installs desktop-file-utils)";
  Ran r = sh("desktop-file-validate '" SOURCE_DIR "/packaging/zepo.desktop'", dir);
  EXPECT_EQ(r.rc, 0) << r.out << r.err;
  EXPECT_EQ(r.out + r.err, "") << "no hints either";

  // As `make package` does, into a folder of this test's own.
  r = sh("'" CPACK_BIN "' -G DEB --config '" BUILD_DIR "/CPackConfig.cmake' -B '" + (dir / "pkg").string() + "'", dir);
  ASSERT_EQ(r.rc, 0) << r.out << r.err;
  fs::path game, server, gameDbg, serverDbg;
  // A Debian file name has the package name, then an underscore. With the underscore in the
  // prefix, "zepo_" matches the game but not zepo-roomd_ or zepo-dbgsym_.
  for (auto& e : fs::directory_iterator(dir / "pkg")) {
    const std::string n = e.path().filename().string();
    if (e.path().extension() != ".deb") continue;
    if (n.rfind("zepo_", 0) == 0) game = e.path();
    if (n.rfind("zepo-roomd_", 0) == 0) server = e.path();
    if (n.rfind("zepo-dbgsym_", 0) == 0) gameDbg = e.path();
    if (n.rfind("zepo-roomd-dbgsym_", 0) == 0) serverDbg = e.path();
  }
  // A package that was not made leaves its path empty, and the test stops here with cpack's
  // output.
  ASSERT_FALSE(game.empty()) << r.out;
  ASSERT_FALSE(server.empty()) << r.out;
  ASSERT_FALSE(gameDbg.empty()) << r.out;
  ASSERT_FALSE(serverDbg.empty()) << r.out;

  struct Case {
    // Points at the paths found above, so the table has to come after the search.
    fs::path* deb;
    std::vector<std::string> files;  // as dpkg-deb -c lists them
    std::vector<std::string> fields;  // lines of dpkg-deb -I
  } cases[] = {
      {&game,
       {"./usr/bin/zepo", "./usr/bin/zepo-sim", "./usr/share/zepo/cards/face.svg", "./usr/share/zepo/avatars/12.svg",
        "./usr/share/applications/zepo.desktop", "./usr/share/icons/hicolor/16x16/apps/zepo.png",
        "./usr/share/icons/hicolor/256x256/apps/zepo.png", "./usr/share/icons/hicolor/scalable/apps/zepo.svg",
        "./usr/share/doc/zepo/copyright", "./usr/share/doc/zepo/changelog.gz"},
       {"Package: zepo", "libsdl2-2.0-0", "libsdl2-image-2.0-0", "libsdl2-ttf-2.0-0", "libsdl2-mixer-2.0-0",
        "libssl3", "fonts-dejavu-core", "ca-certificates"}},
      {&server,
       {"./usr/bin/zepo-roomd", "./lib/systemd/system/zepo-roomd.service", "./etc/default/zepo-roomd",
        "./usr/share/doc/zepo-roomd/copyright", "./usr/share/doc/zepo-roomd/changelog.gz"},
       {"Package: zepo-roomd", "libssl3", "libhiredis", "init-system-helpers", "postinst", "prerm", "postrm",
        "conffiles"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.deb->filename().string());
    r = sh("dpkg-deb -c '" + c.deb->string() + "'", dir);
    ASSERT_EQ(r.rc, 0) << r.err;
    const std::string listing = r.out;
    // The space before and the line end after make this a match of the whole path:
    // "./usr/bin/zepo" is not satisfied by "./usr/bin/zepo-sim".
    for (auto& f : c.files) EXPECT_NE(listing.find(" " + f + "\n"), std::string::npos) << f << "\n" << listing;
    EXPECT_EQ(listing.find("./usr/share/zepo/tools"), std::string::npos) << "no build tools among the pictures";
    EXPECT_EQ(listing.find("SpriteNames.h"), std::string::npos);
    EXPECT_NE(listing.find("root/root"), std::string::npos) << "files owned by root, built without root";
    r = sh("dpkg-deb -I '" + c.deb->string() + "'", dir);
    ASSERT_EQ(r.rc, 0) << r.err;
    // Looks for plain substrings anywhere in the output, so dependencies match whatever version
    // they carry, and the names of control scripts such as postinst are found too.
    for (auto& f : c.fields) EXPECT_NE(r.out.find(f), std::string::npos) << f << "\n" << r.out;
  }
  // What `apt show` shows, the version the programs say, the changelog's
  // entry, and the libraries compiled in.
  for (auto* deb : {&game, &server, &gameDbg, &serverDbg}) {
    SCOPED_TRACE(deb->filename().string());
    // Asked for two fields, dpkg-deb prints each with its name; for a single field it would print
    // the bare value and the "Version: " below would not be found.
    r = sh("dpkg-deb -f '" + deb->string() + "' Description Version", dir);
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.out.find("Version: " ZEPO_VERSION "\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\n ;"), std::string::npos) << "description lines start with a space only\n" << r.out;
    EXPECT_EQ(r.out.find("\n  "), std::string::npos) << "one space, not two (that would be verbatim)\n" << r.out;
    EXPECT_EQ(r.out.find(";"), std::string::npos) << r.out;
  }
  for (auto [deb, pkg] : {std::pair{&game, "zepo"}, std::pair{&server, "zepo-roomd"}}) {
    SCOPED_TRACE(pkg);
    // Unpacks just this one file to the pipe, so nothing is written to disk.
    r = sh("dpkg-deb --fsys-tarfile '" + deb->string() + "' | tar -xO ./usr/share/doc/" + pkg +
               "/changelog.gz | gunzip | head -n 1",
           dir);
    // Both packages carry the same changelog heading, under the name zepo, so the server's is not
    // expected to say zepo-roomd.
    EXPECT_EQ(r.out, "zepo (" ZEPO_VERSION ") unstable; urgency=medium\n") << r.err;
    r = sh("dpkg-deb --fsys-tarfile '" + deb->string() + "' | tar -xO ./usr/share/doc/" + pkg + "/copyright", dir);
    for (const char* lib : {"CLI11", "nlohmann-json", "msgpack-cxx", "Boost", "License: BSD-3-clause",
                            "License: Expat", "License: BSL-1.0"})
      EXPECT_NE(r.out.find(lib), std::string::npos) << lib;
  }
  // The debug info apart, for the binaries of each package.
  for (auto [deb, pkg, bins] : {std::tuple{&gameDbg, "zepo", 2}, std::tuple{&serverDbg, "zepo-roomd", 1}}) {
    SCOPED_TRACE(pkg);
    // Counts one .debug file per program: 2 for zepo and zepo-sim, 1 for zepo-roomd. The "$"
    // leaves out the folders, whose names end in a slash in this listing.
    r = sh("dpkg-deb -c '" + deb->string() + "' | grep -c '/usr/lib/debug/.build-id/.*\\.debug$'", dir);
    EXPECT_EQ(r.out, std::to_string(bins) + "\n");
    r = sh("dpkg-deb -c '" + deb->string() + "'", dir);
    for (const char* doc : {"copyright", "changelog.gz"})
      EXPECT_NE(r.out.find(std::string("./usr/share/doc/") + pkg + "-dbgsym/" + doc + "\n"), std::string::npos) << doc;
    r = sh("dpkg-deb -f '" + deb->string() + "' Depends Section", dir);
    // Pinned to the exact version, because debug info fits only the very build it was split from.
    EXPECT_NE(r.out.find(std::string("Depends: ") + pkg + " (= " ZEPO_VERSION ")"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Section: debug"), std::string::npos) << r.out;
  }
  // With no match grep still prints 0 but exits with 1, so the test compares the output and leaves
  // the exit code alone.
  r = sh("dpkg-deb --fsys-tarfile '" + game.string() + "' | tar -xO ./usr/bin/zepo | grep -c debug_info", dir);
  EXPECT_EQ(r.out, "0\n") << "the packaged zepo is stripped";

  // The game and the server each stay in their own package.
  r = sh("dpkg-deb -c '" + game.string() + "'", dir);
  EXPECT_EQ(r.out.find("zepo-roomd"), std::string::npos);
  r = sh("dpkg-deb -c '" + server.string() + "'", dir);
  // The line end keeps the server's own ./usr/bin/zepo-roomd from matching here.
  EXPECT_EQ(r.out.find("./usr/bin/zepo\n"), std::string::npos);
  EXPECT_EQ(r.out.find("share/zepo/"), std::string::npos);
}

// Every option of each program's --help is on its manual page and the page
// names no other: both come from the program's own option list.
TEST_F(Install, TheManualPagesListTheOptionsOfTheirPrograms) {
  struct Case {
    const char* program;
    const char* page;
  };
  for (const Case& c : {Case{"zepo", "zepo.6"}, Case{"zepo-sim", "zepo-sim.6"}, Case{"zepo-roomd", "zepo-roomd.8"}}) {
    SCOPED_TRACE(c.page);
    Ran help = sh("'" BUILD_DIR "/" + std::string(c.program) + "' --help", dir);
    // The help must have worked before its text is compared, or a program that fails to start
    // would look like one without options.
    ASSERT_EQ(help.rc, 0) << help.err;
    std::string page = slurp(fs::path(BUILD_DIR) / "packaging" / c.page);
    ASSERT_NE(page.find(".SH OPTIONS"), std::string::npos);
    EXPECT_NE(page.find(ZEPO_VERSION), std::string::npos) << "the page's version";
    // Options as "--name", from the help and from the page's roff (where
    // each hyphen is written "\-").
    auto names = [](const std::string& text, const std::string& hyphen) {
      // Collects the names that follow a double hyphen, written in the text's own way of spelling
      // a hyphen. "--data-dir" with "-" and "\-\-data\-dir" with "\-" both give data-dir, so the
      // two sets can be compared directly.
      std::set<std::string> out;
      const std::string dash = hyphen + hyphen;
      for (size_t at = text.find(dash); at != std::string::npos; at = text.find(dash, at)) {
        size_t pos = at + dash.size();
        std::string name;
        // The range check lets the scan look past the end of the text, and the cast is needed
        // because isalnum is undefined for negative char values.
        auto alnum = [&](size_t i) { return i < text.size() && std::isalnum(static_cast<unsigned char>(text[i])); };
        while (true) {
          if (alnum(pos)) {
            name += text[pos++];
          } else if (!name.empty() && text.compare(pos, hyphen.size(), hyphen) == 0 && alnum(pos + hyphen.size())) {
            // A hyphen joins the name only between two letters or digits, so one that ends a word
            // or starts a dash in running text stays out.
            name += '-';
            pos += hyphen.size();
          } else {
            break;
          }
        }
        // Drops a bare "--" and anything that starts with a digit.
        if (!name.empty() && std::isalpha(static_cast<unsigned char>(name[0]))) out.insert(name);
        // pos is already past the double hyphen, so the search moves on even when no name was
        // found.
        at = pos;
      }
      return out;
    };
    // The usage line and descriptions mention options too; only the option
    // column of --help counts.
    std::string column;
    // Option lines start with two spaces and a hyphen. Each is cut at the next double space, so "
    // -h,--help   Print this" leaves "  -h,--help"; a line without such a gap is kept whole.
    std::istringstream lines(help.out);
    for (std::string l; std::getline(lines, l);)
      if (l.rfind("  -", 0) == 0) column += l.substr(0, l.find("  ", 2)) + "\n";
    const auto inHelp = names(column, "-");
    const auto inPage = names(page, "\\-");
    // Guards the loops below, which would pass without checking anything if the help's layout
    // changed and no option was picked up.
    EXPECT_GT(inHelp.size(), 3u) << help.out;
    for (auto& n : inHelp) EXPECT_TRUE(inPage.count(n)) << "--" << n << " is not on the page";
    // Looser than the other direction: the page's text may mention an option outside its list, so
    // it is enough that the name appears somewhere in the help.
    for (auto& n : inPage) EXPECT_NE(help.out.find("--" + n), std::string::npos) << "--" << n << " is on the page only";
  }
  // zepo-sim plays online games too, and says so first.
  Ran sim = sh("'" BUILD_DIR "/zepo-sim' --help | head -n 1", dir);
  // Only the first line is piped through, so the word has to be in the opening description and not
  // merely among the options.
  EXPECT_NE(sim.out.find("online"), std::string::npos) << sim.out;
}
