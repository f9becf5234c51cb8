// Sending collected files: to a directory, over HTTP to a server on
// 127.0.0.1, and through the helper's automation.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <sstream>
#include <thread>

#include "platform/zpkcimdata/cimdata_helper.h"
#include "platform/zpkcimdata/test_support.h"
#include "platform/zpkcimdata/transfer.h"

namespace NORXZPK20 {
namespace {

// Accepts HTTP requests on a free port of 127.0.0.1, one at a time, and
// answers each with `status`; records the last request. Stops by itself
// after 20 seconds without a request.
class TTinyHTTPServer {
 public:
  explicit TTinyHTTPServer(int status) : status_(status) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 4);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~TTinyHTTPServer() {
    stop_ = true;
    thread_.join();
    close(listener_);
  }
  std::string URL() const { return "http://127.0.0.1:" + std::to_string(port_) + "/incoming/"; }
  std::string method, path, body;

 private:
  void Serve() {
    while (!stop_) {
      pollfd entry{listener_, POLLIN, 0};
      if (poll(&entry, 1, 100) <= 0) continue;
      int client = accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      Handle(client);
      close(client);
    }
  }
  void Handle(int client) {
    std::string request;
    char buffer[4096];
    size_t headerEnd = std::string::npos, length = 0;
    for (;;) {
      pollfd entry{client, POLLIN, 0};
      if (poll(&entry, 1, 5000) <= 0) return;
      ssize_t n = read(client, buffer, sizeof buffer);
      if (n <= 0) return;
      request.append(buffer, static_cast<size_t>(n));
      if (headerEnd == std::string::npos && (headerEnd = request.find("\r\n\r\n")) != std::string::npos) {
        size_t at = request.find("Content-Length: ");
        if (at != std::string::npos && at < headerEnd) length = std::stoul(request.substr(at + 16));
      }
      if (headerEnd != std::string::npos && request.size() >= headerEnd + 4 + length) break;
    }
    std::istringstream line(request.substr(0, request.find("\r\n")));
    line >> method >> path;
    body = request.substr(headerEnd + 4, length);
    std::string reply = "HTTP/1.1 " + std::to_string(status_) + " X\r\nContent-Length: 0\r\n" +
                        "Connection: close\r\n\r\n";
    (void)!write(client, reply.data(), reply.size());
  }

  int status_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(TransferFile, CopiesIntoADirectoryUnderTheSameName) {
  TTempDir dir;
  TOSSpecific::CreateDir(dir / "dest");
  TOSSpecific::WriteFileAtomic(dir / "ZPK_a.xml.gz", "payload");
  TTransferResult sent = TransferFile(dir / "ZPK_a.xml.gz", dir / "dest");
  ASSERT_TRUE(sent.ok) << sent.message;
  EXPECT_EQ(sent.target, dir / "dest/ZPK_a.xml.gz");
  EXPECT_EQ(ReadFile(dir / "dest/ZPK_a.xml.gz"), "payload");

  TTransferResult missing = TransferFile(dir / "ZPK_a.xml.gz", dir / "nowhere");
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.message.find("does not exist"), std::string::npos);
}

TEST(TransferFile, UploadsOverHTTPAndReportsRefusals) {
  TTempDir dir;
  const std::string file = dir / "ZPK_b.xml.gz";
  TOSSpecific::WriteFileAtomic(file, std::string("binary\0data", 11));
  {
    TTinyHTTPServer server(201);
    TTransferResult sent = TransferFile(file, server.URL());
    ASSERT_TRUE(sent.ok) << sent.message;
    EXPECT_EQ(server.method, "PUT");
    EXPECT_EQ(server.path, "/incoming/ZPK_b.xml.gz");
    EXPECT_EQ(server.body, std::string("binary\0data", 11));
  }
  {
    TTinyHTTPServer server(500);
    TTransferResult refused = TransferFile(file, server.URL());
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.message.empty());
  }
  TTransferResult unsupported = TransferFile(file, "gopher://127.0.0.1/x/");
  EXPECT_FALSE(unsupported.ok);
}

TEST(TransferFile, TheFileNameGoesIntoThePathBeforeQueryAndFragment) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://h/in/", "http://h/in/f.gz"},
      {"http://h/in", "http://h/in/f.gz"},
      {"http://h", "http://h/f.gz"},
      {"http://h:81/in/?token=a/b", "http://h:81/in/f.gz?token=a/b"},
      {"https://h/in?x=1#frag", "https://h/in/f.gz?x=1#frag"},
      {"ftp://u:p@h/in/#top", "ftp://u:p@h/in/f.gz#top"},
      {"http://h?q", "http://h/f.gz?q"},
      {"file:///srv/in/", "file:///srv/in/f.gz"},
  };
  for (const auto& [folder, expected] : cases) EXPECT_EQ(URLOfFileIn(folder, "f.gz"), expected) << folder;

  TTempDir dir;
  TOSSpecific::WriteFileAtomic(dir / "ZPK_q.xml.gz", "q");
  TTinyHTTPServer server(201);
  TTransferResult sent = TransferFile(dir / "ZPK_q.xml.gz", server.URL() + "?session=7");
  ASSERT_TRUE(sent.ok) << sent.message;
  EXPECT_EQ(server.path, "/incoming/ZPK_q.xml.gz?session=7");
}

TEST(TransferFile, CredentialsInTheURLAreNeverShown) {
  EXPECT_EQ(MaskURLCredentials("ftp://user:secret@127.0.0.1/in/"), "ftp://user:***@127.0.0.1/in/");
  EXPECT_EQ(MaskURLCredentials("ftp://user@127.0.0.1/in/"), "ftp://user@127.0.0.1/in/");
  EXPECT_EQ(MaskURLCredentials("http://127.0.0.1/a@b/"), "http://127.0.0.1/a@b/");
  EXPECT_EQ(MaskURLCredentials("/plain/dir"), "/plain/dir");
}

TEST(TransferToORX, SendsTheNewestCollectionOrSaysWhyNot) {
  TTempDir dir;
  TCIMDataSettings settings = TCIMDataSettings::Defaults("/nonexistent");
  settings.outputDir = dir / "out";
  std::ostringstream console;
  {
    TCIMDataHelper helper(settings);
    helper.SetConsole(console);
    EXPECT_EQ(helper.TransferToORX(), 1);
    EXPECT_NE(console.str().find("No transfer destination is set"), std::string::npos);
  }
  TOSSpecific::CreateDir(dir / "dest");
  settings.transferDestination = dir / "dest";
  TCIMDataHelper helper(settings);
  helper.SetConsole(console);
  console.str("");
  EXPECT_EQ(helper.TransferToORX(), 1);
  EXPECT_EQ(console.str(), "No collected system information to send: collect it first.\n");

  // An older collection found in the output directory, then the automation's own.
  TOSSpecific::CreateDir(dir / "out");
  TOSSpecific::WriteFileAtomic(dir / "out/ZPK_Old_20200101000000.xml.gz", "old");
  EXPECT_EQ(helper.TransferToORX(), 0);
  EXPECT_EQ(ReadFile(dir / "dest/ZPK_Old_20200101000000.xml.gz"), "old");

  EXPECT_EQ(helper.RunAutomation(), 0);
  std::vector<std::string> sent = TOSSpecific::ListDir(dir / "dest");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1], TOSSpecific::ListDir(dir / "out").back());
}

}  // namespace
}  // namespace NORXZPK20
