// The install and the Debian packages: an installed zepo that was moved
// elsewhere still draws the table from its own pictures, and the packages
// hold what they promise.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream f(p);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

struct Ran {
  int rc = -1;
  std::string out, err;
};

class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::path(::testing::TempDir()) /
          ("zepo_install_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
           std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // `cmd` in folder `cwd`, its output kept.
  Ran sh(const std::string& cmd, const fs::path& cwd) {
    const std::string full = "cd '" + cwd.string() + "' && " + cmd + " > '" + (dir / "out.txt").string() + "' 2> '" +
                             (dir / "err.txt").string() + "'";
    Ran r;
    const int st = std::system(full.c_str());
    r.rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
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
  SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(raw);
  if (!s) return 0;
  std::set<uint32_t> seen;
  for (int y = 0; y < s->h; y += 4)
    for (int x = 0; x < s->w; x += 4) seen.insert(static_cast<const uint32_t*>(s->pixels)[y * (s->pitch / 4) + x] & 0xf8f8f8);
  SDL_FreeSurface(s);
  return seen.size();
}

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
  const fs::path first = dir / "first", moved = dir / "elsewhere" / "zepo", run = dir / "run";
  Ran r = sh("'" CMAKE_BIN "' --install '" BUILD_DIR "' --prefix '" + first.string() + "'", dir);
  ASSERT_EQ(r.rc, 0) << r.err;
  for (const char* f : {"bin/zepo", "bin/zepo-sim", "bin/zepo-roomd", "share/zepo/cards/face.svg",
                        "share/applications/zepo.desktop", "share/icons/hicolor/48x48/apps/zepo.png",
                        "share/icons/hicolor/scalable/apps/zepo.svg"})
    EXPECT_TRUE(fs::exists(first / f)) << f;
  // The service's files belong to the package only.
  EXPECT_FALSE(fs::exists(first / "etc")) << "a plain install writes no /etc";
  EXPECT_FALSE(fs::exists(first / "lib")) << "a plain install writes no systemd unit";
  fs::create_directories(moved.parent_path());
  fs::rename(first, moved);
  fs::create_directories(run);
  std::ofstream(run / "script.txt") << kToTheTable;

  // From a folder outside the checkout, with nothing pointing at the source tree.
  const std::string zepo = "env -u ZEPO_ASSETS_DIR PATH=/usr/bin:/bin '" + (moved / "bin/zepo").string() +
                           "' --headless --log --seed 5 --window 960x540 --data-dir data --script script.txt";
  r = sh(zepo, run);
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.err.find("pictures: " + (moved / "share/zepo").string()), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(SOURCE_DIR), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("sprite not found"), std::string::npos) << r.err;
  EXPECT_GT(colours(run / "table.png"), 300u);

  // The same without its pictures: the check above would see it.
  fs::create_directories(run / "empty");
  r = sh("ZEPO_ASSETS_DIR=empty '" + (moved / "bin/zepo").string() +
             "' --headless --log --seed 5 --window 960x540 --data-dir data2 --script script.txt",
         run);
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.err.find("sprite not found"), std::string::npos);
}

TEST_F(Install, ThePackagesHoldWhatTheyPromiseAndTheDesktopEntryValidates) {
#ifdef ZEPO_SANITIZED
  GTEST_SKIP() << "a sanitizer build: its binaries are too big to package in a test's time (`make test` checks them)";
#endif
  if (!have("dpkg-deb")) GTEST_SKIP() << "dpkg-deb is not installed: the packages are not checked";
  if (!have("desktop-file-validate"))
    GTEST_SKIP() << "desktop-file-validate is not installed (scripts/install-deps installs desktop-file-utils)";
  Ran r = sh("desktop-file-validate '" SOURCE_DIR "/packaging/zepo.desktop'", dir);
  EXPECT_EQ(r.rc, 0) << r.out << r.err;
  EXPECT_EQ(r.out + r.err, "") << "no hints either";

  // As `make package` does, into a folder of this test's own.
  r = sh("'" CPACK_BIN "' -G DEB --config '" BUILD_DIR "/CPackConfig.cmake' -B '" + (dir / "pkg").string() + "'", dir);
  ASSERT_EQ(r.rc, 0) << r.out << r.err;
  fs::path game, server;
  for (auto& e : fs::directory_iterator(dir / "pkg")) {
    const std::string n = e.path().filename().string();
    if (n.rfind("zepo_", 0) == 0 && e.path().extension() == ".deb") game = e.path();
    if (n.rfind("zepo-roomd_", 0) == 0 && e.path().extension() == ".deb") server = e.path();
  }
  ASSERT_FALSE(game.empty()) << r.out;
  ASSERT_FALSE(server.empty()) << r.out;

  struct Case {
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
    for (auto& f : c.files) EXPECT_NE(listing.find(" " + f + "\n"), std::string::npos) << f << "\n" << listing;
    EXPECT_EQ(listing.find("./usr/share/zepo/tools"), std::string::npos) << "no build tools among the pictures";
    EXPECT_EQ(listing.find("SpriteNames.h"), std::string::npos);
    EXPECT_NE(listing.find("root/root"), std::string::npos) << "files owned by root, built without root";
    r = sh("dpkg-deb -I '" + c.deb->string() + "'", dir);
    ASSERT_EQ(r.rc, 0) << r.err;
    for (auto& f : c.fields) EXPECT_NE(r.out.find(f), std::string::npos) << f << "\n" << r.out;
  }
  // The game and the server each stay in their own package.
  r = sh("dpkg-deb -c '" + game.string() + "'", dir);
  EXPECT_EQ(r.out.find("zepo-roomd"), std::string::npos);
  r = sh("dpkg-deb -c '" + server.string() + "'", dir);
  EXPECT_EQ(r.out.find("./usr/bin/zepo\n"), std::string::npos);
  EXPECT_EQ(r.out.find("share/zepo/"), std::string::npos);
}
