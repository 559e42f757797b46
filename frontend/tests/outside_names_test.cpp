// Names that come from a login or were typed: the editor's rules, and drawn
// as plain text wherever they show.
#include "TitleFixture.h"
#include "engine/ui/Text.h"
#include "social/FBManager.h"

namespace zepo::test {
namespace {

class OutsideNames : public TitleFixture {
 public:
  OutsideNames() {
    returningPlayer();
    p().playerName("Mira");
  }
  // Logged in, the Facebook name not overridden: the title asks for it.
  void loginWithAnswer(const nlohmann::json& answer) {
    // The login state and the answer have to be in place before the event is raised, because the
    // event sets off the request that reads them.
    sdk->loggedIn = true;
    sdk->answer = answer;
    openTitle();
    FBManager::events(dev).onFBLoginSuccess.raise();
    drv.step();
  }
};

TEST_F(OutsideNames, AFirstNameTakesTheEditorsRules) {
  // A round leaves 9 characters once \x01 and \x1b are dropped. The limit of 16 therefore keeps
  // one full round and 7 characters of the next: <b>Ann[2J and then <b>Ann[.
  std::string longest;
  // Near the largest a Graph answer may be.
  for (int i = 0; i < 4000; ++i) longest += "<b>Ann\x01\x1b[2J";
  struct Case {
    const char* name;
    std::string first;
    // A lone lead byte such as \xC3 comes out as U+FFFD, the bytes EF BF BD. Where nothing is left
    // of the name, the stored one stays.
    std::string shown;
  } cases[] = {
      {"a name", "Ada", "Ada"},
      {"markup and controls, 52 KB", longest, "<b>Ann[2J<b>Ann["},
      {"line breaks and tabs", "A\nB\tC\r", "ABC"},
      {"not UTF-8", "Zo\xC3", "Zo\xEF\xBF\xBD"},
      {"empty", "", "Mira"},
      {"controls only", "\x01\x02\n", "Mira"},
  };
  for (auto& c : cases) {
    // The case before may have stored its own name, and the last two expect Mira to survive. The
    // flag is cleared because a name the player chose would win over the answer.
    p().playerName("Mira");
    p().isProfileNameChanged(false);
    loginWithAnswer({{"first_name", c.first}});
    EXPECT_EQ(text(kTitle + "ProfileName"), c.shown) << c.name;
    EXPECT_EQ(p().playerName(), c.shown) << c.name;
  }
}

TEST_F(OutsideNames, AnAnswerWithoutAFirstNameLeavesTheName) {
  for (const nlohmann::json& answer :
       {nlohmann::json{{"id", "4242"}}, nlohmann::json{{"first_name", nullptr}}, nlohmann::json{{"first_name", 42}}}) {
    p().playerName("Mira");
    loginWithAnswer(answer);
    EXPECT_EQ(text(kTitle + "ProfileName"), "Mira") << answer.dump();
    EXPECT_EQ(p().playerName(), "Mira") << answer.dump();
    EXPECT_TRUE(dev.log().contains("Error : ")) << answer.dump();
  }
  openModes();
  tap(kTitle + "PlayType/Local");
  wait(0.1);
  ASSERT_EQ(dev.screens().current(), "GameScene");
  EXPECT_EQ(text("Table/profile0/name"), "Mira") << "and so does the table";
}

TEST_F(OutsideNames, NameLabelsShowMarkupAsText) {
  p().playerName("<color=#ff0000>R");
  openTitle();
  // The string alone would read the same in a label that interprets tags, so the mode is checked
  // beside it.
  auto mode = [&](const std::string& path) { return at(path).getComponent<engine::Text>()->mode; };
  EXPECT_EQ(text(kTitle + "ProfileName"), "<color=#ff0000>R");
  EXPECT_EQ(mode(kTitle + "ProfileName"), engine::TextMode::Plain);
  EXPECT_EQ(mode(kEditor + "NameField/Text"), engine::TextMode::Plain);
  openModes();
  tap(kTitle + "PlayType/Local");
  wait(0.1);
  ASSERT_EQ(dev.screens().current(), "GameScene");
  EXPECT_EQ(text("Table/profile0/name"), "<color=#ff0000>R");
  for (int s = 0; s < 4; ++s) EXPECT_EQ(mode("Table/profile" + std::to_string(s) + "/name"), engine::TextMode::Plain);
}

}  // namespace
}  // namespace zepo::test
