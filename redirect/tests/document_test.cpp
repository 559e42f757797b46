/*
 * Checks which ids and documents are accepted, and how the store address is put together. The id
 * and document tests run a table of cases through one loop and print the input of a failing row;
 * nothing here needs a device or a network.
 */
#include <gtest/gtest.h>

#include "redirect/PackageId.h"
#include "redirect/RedirectDocument.h"

using namespace zepo;

// The accepted rows show that one segment is enough and that digits and underscores may follow a
// segment's first letter. "com._x" fails because an underscore opens a segment, and the last row
// because its letters are not ASCII.
TEST(PackageId, Form) {
  struct Case {
    const char* id;
    bool ok;
  } cases[] = {
      {"com.example.game", true},  {"a", true},          {"A1_b.c2", true},       {"org.x_y.z9", true},
      {"", false},                 {"1com.example", false}, {"com..example", false}, {".com", false},
      {"com.", false},             {"com.9x", false},     {"com.ex-ample", false}, {"com.ex ample", false},
      {"../../etc/passwd", false}, {"com.x;rm -rf ~", false}, {"com.x&y=1", false}, {"-help", false},
      {"com._x", false},           {"ком.пример", false},
  };
  for (auto& c : cases) EXPECT_EQ(isPackageId(c.id), c.ok) << c.id;
  // 300 letters are well formed but exceed the limit of 255.
  EXPECT_FALSE(isPackageId(std::string(300, 'a')));
}

TEST(PackageId, StorePage) {
  EXPECT_EQ(storePageUrl("https://store.test", "com.example.game"),
            "https://store.test/store/apps/details?id=com.example.game");
  // The base's trailing slash is removed, so the path does not begin with two.
  EXPECT_EQ(storePageUrl("https://store.test/", "com.x"), "https://store.test/store/apps/details?id=com.x");
  // Only package ids get here, but the address is encoded all the same.
  EXPECT_EQ(storePageUrl("http://s", "a&b=c"), "http://s/store/apps/details?id=a%26b%3Dc");
}

// A member of the wrong type does not spoil the parse: "suspended":"true" and "forceupdate":1 both
// read as false. The number 42 as an id counts as absent, while "com.x;reboot" is a string of the
// wrong form and sets rejected.
TEST(RedirectDocument, Members) {
  struct Case {
    const char* text;
    bool parsed, suspended, force;
    const char* id;
    const char* message;
    bool rejected;
  } cases[] = {
      {R"({"suspended":true,"targetplaystoreid":"com.a.b","forceupdate":true,"message":"Go"})", true, true, true,
       "com.a.b", "Go", false},
      {R"({"suspended":true})", true, true, false, "", "", false},
      {R"({})", true, false, false, "", "", false},
      {R"({"suspended":"true","forceupdate":1,"targetplaystoreid":42,"message":["x"]})", true, false, false, "", "",
       false},
      {R"({"suspended":true,"targetplaystoreid":"com.x;reboot","extra":{"a":1}})", true, true, false, "", "", true},
      {R"({"suspended":true,"targetplaystoreid":""})", true, true, false, "", "", false},
      {R"([1,2])", false, false, false, "", "", false},
      {R"({"suspended":tru)", false, false, false, "", "", false},
      {"", false, false, false, "", "", false},
  };
  for (auto& c : cases) {
    auto d = parseRedirectDocument(c.text);
    SCOPED_TRACE(c.text);
    EXPECT_EQ(d.parsed, c.parsed);
    EXPECT_EQ(d.suspended, c.suspended);
    EXPECT_EQ(d.forceupdate, c.force);
    EXPECT_EQ(d.targetplaystoreid, c.id);
    EXPECT_EQ(d.message, c.message);
    EXPECT_EQ(d.targetIdRejected, c.rejected);
    if (!c.parsed) {
      EXPECT_FALSE(d.parseError.empty());
    }
  }
}
