#include "platform/urltext/url_credentials.h"

#include <gtest/gtest.h>

namespace urltext {
namespace {

TEST(MaskURLCredentials, MasksThePasswordOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"ftp://user:secret@127.0.0.1/in/", "ftp://user:***@127.0.0.1/in/"},
      {"--io-file=ftp://fw:p@ss:w@10.0.0.2:21/q.img", "--io-file=ftp://fw:***@10.0.0.2:21/q.img"},
      {"ftp://u:pa/ss@h/f", "ftp://u:***@h/f"},
      {"ftp://user@127.0.0.1/in/", "ftp://user@127.0.0.1/in/"},
      {"http://127.0.0.1/a@b/", "http://127.0.0.1/a@b/"},
      {"tftp://10.0.0.1:69/fw.img", "tftp://10.0.0.1:69/fw.img"},
      {"/plain/dir", "/plain/dir"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(MaskURLCredentials(text), shown) << text;
}

TEST(SplitURLCredentials, TakesUserAndPasswordOutOfTheURL) {
  struct Case {
    std::string text, url, user, password;
    bool had;
  } cases[] = {
      {"http://proxyuser:Sq:uid pw@127.0.0.1:3128/", "http://127.0.0.1:3128/", "proxyuser", "Sq:uid pw", true},
      {"http://u:pa/ss@w@proxy/", "http://proxy/", "u", "pa/ss@w", true},
      {"http://u@proxy:8080", "http://proxy:8080", "u", "", true},
      {"http://u:@proxy", "http://proxy", "u", "", true},
      {"http://proxy.example:3128/", "http://proxy.example:3128/", "", "", false},
      {"http://127.0.0.1/a@b/", "http://127.0.0.1/a@b/", "", "", false},
      {"proxy.example", "proxy.example", "", "", false},
  };
  for (const Case& c : cases) {
    URLWithoutCredentials parts = SplitURLCredentials(c.text);
    EXPECT_EQ(parts.url, c.url) << c.text;
    EXPECT_EQ(parts.user, c.user) << c.text;
    EXPECT_EQ(parts.password, c.password) << c.text;
    EXPECT_EQ(parts.hadCredentials, c.had) << c.text;
  }
}

}  // namespace
}  // namespace urltext
