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

}  // namespace
}  // namespace urltext
