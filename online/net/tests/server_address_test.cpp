// The room server's address as a player writes it: a URL or HOST:PORT.
#include <gtest/gtest.h>

#include "online/net/HostPort.h"

using zepo::net::ServerAddress;
using zepo::net::toUrl;

TEST(ServerAddress, ReadsUrlsAndBareAddresses) {
  struct Case {
    const char* text;
    bool tls;
    const char* host;
    uint16_t port;
    const char* path;
  } cases[] = {
      {"127.0.0.1:7420", false, "127.0.0.1", 7420, "/"},
      {"rooms.example.org:7420", false, "rooms.example.org", 7420, "/"},
      {"[::1]:7420", false, "::1", 7420, "/"},
      {"ws://rooms.example.org", false, "rooms.example.org", 80, "/"},
      {"ws://10.0.0.2:7420", false, "10.0.0.2", 7420, "/"},
      {"wss://rooms.example.org", true, "rooms.example.org", 443, "/"},
      {"wss://rooms.example.org/", true, "rooms.example.org", 443, "/"},
      {"wss://rooms.example.org:8443/zepo", true, "rooms.example.org", 8443, "/zepo"},
      {"wss://[2001:db8::1]/zepo/ws?v=1", true, "2001:db8::1", 443, "/zepo/ws?v=1"},
      {"wss://[::1]:9000", true, "::1", 9000, "/"},
  };
  for (auto& c : cases) {
    // Names the failing text, as the checks below are the same for each row.
    SCOPED_TRACE(c.text);
    ServerAddress a;
    std::string err;
    // A refusal ends the test here, because the fields compared below would mean nothing.
    ASSERT_TRUE(parseServerAddress(c.text, a, err)) << err;
    EXPECT_EQ(a.tls, c.tls);
    EXPECT_EQ(a.host, c.host);
    EXPECT_EQ(a.port, c.port);
    EXPECT_EQ(a.path, c.path);
  }
}

// Each reason is a fragment looked for inside the message, so the wording around it may change
// while the fragment has to stay.
TEST(ServerAddress, RefusesWhatIsNoServerAddressWithAReason) {
  struct Case {
    const char* text;
    const char* reason;
  } cases[] = {
      {"", "expected HOST:PORT"},
      {"nonsense", "expected HOST:PORT"},
      {"127.0.0.1:0", "from 1 to 65535"},
      {"127.0.0.1:99999", "from 1 to 65535"},
      {"127.0.0.1:", "from 1 to 65535"},
      {"wss://host:x", "from 1 to 65535"},
      {"https://rooms.example.org", "ws:// or wss://"},
      {"wss://", "names no host"},
      {"wss:///zepo", "names no host"},
      {"wss://[::1", "closing ']'"},
      {"wss://[::1]x", "':PORT' after ']'"},
      {"wss://host/a b", "no spaces"},
      {"wss://host/a\r\nX-Evil: 1", "no spaces"},
      {"wss://host/a#frag", "'#'"},
      {"wss://user@host/", "no place in a host name"},
      {"ho st:7420", "no place in a host name"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    ServerAddress a;
    // A marker that must survive the call: a refused text leaves the caller's address as it was.
    a.host = "untouched";
    std::string err;
    EXPECT_FALSE(parseServerAddress(c.text, a, err));
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    EXPECT_EQ(a.host, "untouched");
  }
}

// The port is written even when it is the scheme's default, as 443 here, and a host with colons
// gets its brackets back.
TEST(ServerAddress, WritesBackAsAUrl) {
  EXPECT_EQ(toUrl({true, "rooms.example.org", 443, "/zepo"}), "wss://rooms.example.org:443/zepo");
  EXPECT_EQ(toUrl({false, "::1", 7420, "/"}), "ws://[::1]:7420/");
}
