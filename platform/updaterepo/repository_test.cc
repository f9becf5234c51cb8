#include "platform/updaterepo/repository.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "platform/testing/temp_dir.h"
#include "platform/testservers/test_servers.h"
#include "platform/updaterepo/repo_generator.h"
#include "platform/updaterepo/repo_hash.h"
#include "platform/updaterepo/testing/handmade_repository.h"

namespace fs = std::filesystem;

namespace updaterepo {
namespace {

// A source tree of three packages: an update pack for 7979, a newer firmware
// superseding an older one, and a machine-independent tool.
class RepositoryTest : public ::testing::Test {
 protected:
  // pack_7979 lists only 7979, fw 1.01 lists 7979 and 8000, fw 1.02 only 7979, and the tool lists
  // no machine types; the test below finds them as 3 packages in catalogue 7979, 1 in 8000, and
  // the tool in "common".
  void SetUp() override {
    addPackage("pack_7979", "kind update-pack\ncomponent Pack\nversion 1.00\nmachine-types 7979\nos 203\narch 1\n",
               {{"qlpk_7979.xml", "<pack/>"}, {"readme.txt", "pack"}});
    addPackage("fw_7979_1.01", "kind update\ncomponent Firmware\nversion 1.01\nmachine-types 7979,8000\nos 203\n",
               {{"fw101.bin", std::string(5000, 'x')}});
    addPackage("fw_7979_1.02",
               "kind update\ncomponent Firmware\nversion 1.02\nmachine-types 7979\nos 203\nsupersedes fw_7979_1.01\n",
               {{"fw102.bin", std::string(6000, 'y')}});
    addPackage("tool", "kind update\ncomponent Tool\nversion 2\nos 0\n", {{"tool.sh", "echo"}});
    // The leading "7979" picks the catalogue the notice goes to; catalogue 7979 is later expected
    // to hold it without that prefix.
    source_.Write("notices.txt", "7979 Maintenance on Sunday\r\n");  // a CR LF file reads as LF
    repoDir_ = work_.path() + "/repo";
    // Signed with the example key, whose public half is in the shipped trust file loaded into
    // keys_, so the repository verifies as built.
    generateRepository(source_.path(), repoDir_, testing::exampleSigningKeyFile());
    fs::create_directory(work_.path() + "/dl");
    dl_ = work_.path() + "/dl";
  }

  void addPackage(const std::string& id, const std::string& fields,
                  const std::vector<std::pair<std::string, std::string>>& files) {
    fs::create_directories(source_.path() + "/packages/" + id);
    source_.Write("packages/" + id + "/package.txt", fields);
    for (const auto& [name, content] : files) source_.Write("packages/" + id + "/" + name, content);
  }

  // The named catalogue, which must be readable.
  Catalogue read(Repository& repo, const std::string& name) {
    Catalogue catalogue;
    // EXPECT rather than ASSERT, so an unreadable catalogue is recorded as a failure and an empty
    // catalogue is still returned to the caller.
    RepoReadResult r = repo.catalogue(name, catalogue);
    EXPECT_TRUE(r.ok()) << name << ": " << r.message;
    return catalogue;
  }

  RepoPackage find(Repository& repo, const std::string& catalogue, const std::string& id) {
    for (const RepoPackage& p : read(repo, catalogue).packages) {
      if (p.id == id) return p;
    }
    ADD_FAILURE() << id << " not in " << catalogue;
    return {};
  }

  std::vector<std::string> downloadDirEntries() const {
    std::vector<std::string> names;
    // directory_iterator gives no fixed order, so the names are sorted before tests compare them
    // with expected lists.
    for (const auto& e : fs::directory_iterator(dl_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir source_{"repo_src"};
  TempDir work_{"repo_work"};
  std::string repoDir_, dl_;
  // The signature test replaces these keys; readAll captures by reference, so every Repository
  // built after that uses the new set.
  TrustedKeys keys_ = testing::shippedTrustedKeys();
};

TEST_F(RepositoryTest, GeneratedCataloguesHoldEachPackageUnderItsMachineTypesWithTrueHashes) {
  // repoDir_ is absolute, so the "." base directory plays no part; {} gives default transfer
  // settings.
  Repository repo(repoDir_, {}, ".", keys_);
  ASSERT_TRUE(repo.open().ok());
  EXPECT_EQ(repo.marker().catalogues, (std::vector<std::string>{"7979", "8000", "common"}));
  Catalogue c7979 = read(repo, "7979");
  ASSERT_EQ(c7979.packages.size(), 3u);
  EXPECT_EQ(c7979.notices, std::vector<std::string>{"Maintenance on Sunday"});
  EXPECT_EQ(read(repo, "8000").packages.size(), 1u);
  EXPECT_EQ(read(repo, "common").packages.at(0).id, "tool");
  // An unlisted machine type reads as ok and empty, not as an error.
  EXPECT_TRUE(read(repo, "1234").packages.empty());
  SupersedeList supersedes;
  ASSERT_TRUE(repo.supersedes(supersedes).ok());
  // The only pair comes from fw_7979_1.02's "supersedes fw_7979_1.01" field.
  EXPECT_EQ(supersedes, (SupersedeList{{"fw_7979_1.02", "fw_7979_1.01"}}));
  RepoPackage pack = find(repo, "7979", "pack_7979");
  ASSERT_EQ(pack.files.size(), 2u);
  EXPECT_EQ(pack.files[0].name, "qlpk_7979.xml");
  EXPECT_EQ(pack.files[0].sha256, sha256Hex("<pack/>"));
  // The SHA-1 is compared with one computed from the generated file on disk, the SHA-256 with one
  // computed from the source text.
  EXPECT_EQ(pack.files[0].sha1, fileSha1(repoDir_ + "/packages/pack_7979/qlpk_7979.xml"));
}

TEST_F(RepositoryTest, FetchesThroughAFileUrlAndReportsProgressUpToTheWholeSize) {
  // The trailing slash is dropped by locationToUrl, so file URLs are built without a doubled
  // slash; find opens the repository lazily through catalogue.
  Repository repo("file://" + repoDir_ + "/", {}, ".", keys_);
  RepoPackage fw = find(repo, "7979", "fw_7979_1.02");
  std::uint64_t lastDone = 0, lastTotal = 0;
  TransferResult r = repo.fetchFile(fw, fw.files[0], dl_, [&](std::uint64_t done, std::uint64_t total) {
    lastDone = done;
    lastTotal = total;
  });
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_EQ(ReadFile(dl_ + "/fw102.bin"), std::string(6000, 'y'));
  // The last progress call reports the whole declared size, 6000 of 6000 bytes.
  EXPECT_EQ(lastDone, 6000u);
  EXPECT_EQ(lastTotal, 6000u);
  EXPECT_TRUE(isFilePresent(dl_, fw.files[0]));
  // Only the finished file is left; no temporary remains beside it.
  EXPECT_EQ(downloadDirEntries(), std::vector<std::string>{"fw102.bin"});
}

TEST_F(RepositoryTest, ACorruptedOrResizedFileIsRefusedAndLeavesNothingUnderItsName) {
  Repository repo(repoDir_, {}, ".", keys_);
  RepoPackage fw = find(repo, "7979", "fw_7979_1.02");
  std::string served = repoDir_ + "/packages/fw_7979_1.02/fw102.bin";
  // The catalogue still declares 6000 bytes and the hash of 6000 'y's: 5999 'y' plus 'z' keeps the
  // size but breaks the hash, 10 bytes is short, and 700000 bytes exceeds the declared size.
  struct Case {
    const char* what;
    std::string content;
    TransferStatus status;
  } cases[] = {
      {"same size, other bytes", std::string(5999, 'y') + "z", TransferStatus::kHashMismatch},
      {"shorter", std::string(10, 'y'), TransferStatus::kSizeMismatch},
      {"longer", std::string(700000, 'y'), TransferStatus::kTooLarge},
  };
  for (const Case& c : cases) {
    // The served file is overwritten in place; `fw` was read before, so the declared size and hash
    // stay those of the good file.
    std::ofstream(served, std::ios::binary | std::ios::trunc) << c.content;
    TransferResult r = repo.fetchFile(fw, fw.files[0], dl_);
    EXPECT_EQ(r.status, c.status) << c.what;
    // After every refusal the download directory is empty: neither a partial file nor a temporary
    // is left.
    EXPECT_TRUE(downloadDirEntries().empty()) << c.what;
  }
  // An older good copy under the name stays as it was.
  std::ofstream(dl_ + "/fw102.bin") << "old";
  // The 700000-byte content from the last case is still served, so this download is refused as too
  // large.
  EXPECT_EQ(repo.fetchFile(fw, fw.files[0], dl_).status, TransferStatus::kTooLarge);
  EXPECT_EQ(ReadFile(dl_ + "/fw102.bin"), "old");
  // "old" is 3 bytes, not the declared 6000, so the kept copy does not count as present.
  EXPECT_FALSE(isFilePresent(dl_, fw.files[0]));
}

TEST_F(RepositoryTest, ASymlinkPlantedUnderTheNameIsReplacedNotFollowed) {
  Repository repo(repoDir_, {}, ".", keys_);
  RepoPackage tool = find(repo, "common", "tool");
  std::string victim = work_.path() + "/victim";
  std::ofstream(victim) << "keep";
  // A link under the target name points outside the download directory.
  ASSERT_EQ(symlink(victim.c_str(), (dl_ + "/tool.sh").c_str()), 0);
  ASSERT_TRUE(repo.fetchFile(tool, tool.files[0], dl_).ok());
  // The victim keeps its content, so the download did not write through the link, and lstat then
  // shows a regular file where the link was.
  EXPECT_EQ(ReadFile(victim), "keep");
  struct stat info {};
  ASSERT_EQ(lstat((dl_ + "/tool.sh").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
}

TEST_F(RepositoryTest, MissingFilesAndRepositoriesAreNotFound) {
  Repository repo(repoDir_, {}, ".", keys_);
  RepoPackage tool = find(repo, "common", "tool");
  fs::remove(repoDir_ + "/packages/tool/tool.sh");
  // With the served file removed the fetch reports kNotFound; writing into a directory that does
  // not exist reports kWriteFailed.
  EXPECT_EQ(repo.fetchFile(tool, tool.files[0], dl_).status, TransferStatus::kNotFound);
  EXPECT_EQ(repo.fetchFile(tool, tool.files[0], work_.path() + "/no_such_dir").status, TransferStatus::kWriteFailed);

  Repository missing(work_.path() + "/nothing", {}, ".", keys_);
  RepoReadResult opened = missing.open();
  // No marker can be fetched, so open fails as an access failure whose transfer status is
  // kNotFound and whose message names the marker file.
  EXPECT_EQ(opened.status, RepoReadStatus::kAccessFailed) << "opened a missing repository";
  EXPECT_EQ(opened.transfer, TransferStatus::kNotFound);
  EXPECT_NE(opened.message.find(kMarkerFile), std::string::npos) << opened.message;
  // The marker is rewritten with format 9 and signed again, so the signature passes and the
  // refusal can only come from parsing.
  std::ofstream(repoDir_ + "/repository.txt", std::ios::trunc) << "qlpki-update-repository\nformat 9\n";
  testing::signWithExampleKey(repoDir_);
  Repository other(repoDir_, {}, ".", keys_);
  EXPECT_EQ(other.open().status, RepoReadStatus::kMalformed);
}

// Every text the repository's contents are read from is signed; a change
// to one, or to its signature, refuses it.
TEST_F(RepositoryTest, MissingOrWrongSignaturesRefuseTheFileTheyCover) {
  // The status of the first read that fails; kOk when all succeed.
  auto readAll = [&]() {
    // A fresh Repository on each call, so nothing opened or read earlier is reused; reads go
    // marker, supersede list, then every listed catalogue, and stop at the first failure.
    Repository repo(repoDir_, {}, ".", keys_);
    if (RepoReadResult r = repo.open(); !r.ok()) return r.status;
    SupersedeList supersedes;
    if (RepoReadResult r = repo.supersedes(supersedes); !r.ok()) return r.status;
    Catalogue catalogue;
    for (const std::string& name : repo.marker().catalogues) {
      if (RepoReadResult r = repo.catalogue(name, catalogue); !r.ok()) return r.status;
    }
    return RepoReadStatus::kOk;
  };
  ASSERT_EQ(readAll(), RepoReadStatus::kOk);
  // Each case damages one signed file or its signature: the signature removed, the text changed,
  // another file's signature copied over, or the signature cut to 63 bytes. Each must read as
  // kUntrusted.
  struct Case {
    const char* what;
    std::string file;
    std::function<void(const std::string&)> change;
  } cases[] = {
      {"marker unsigned", kMarkerFile, [](const std::string& f) { fs::remove(f + ".sig"); }},
      {"catalogue unsigned", "catalogue/7979.cat", [](const std::string& f) { fs::remove(f + ".sig"); }},
      {"supersede list unsigned", kSupersedeFile, [](const std::string& f) { fs::remove(f + ".sig"); }},
      {"catalogue changed", "catalogue/7979.cat", [](const std::string& f) { std::ofstream(f, std::ios::app) << "\n"; }},
      {"supersede list changed", kSupersedeFile,
       [](const std::string& f) { std::ofstream(f, std::ios::app) << "tool fw_7979_1.02\n"; }},
      {"signature of another file", "catalogue/8000.cat",
       [this](const std::string& f) { fs::copy_file(repoDir_ + "/catalogue/common.cat.sig", f + ".sig",
                                                    fs::copy_options::overwrite_existing); }},
      {"signature cut short", kMarkerFile, [](const std::string& f) { fs::resize_file(f + ".sig", 63); }},
  };
  for (const Case& c : cases) {
    std::string path = repoDir_ + "/" + c.file;
    std::string text = ReadFile(path), signature = ReadFile(path + ".sig");
    c.change(path);
    // The unsigned supersede list also gives kUntrusted, not an empty list, because only a missing
    // list is read as empty.
    EXPECT_EQ(readAll(), RepoReadStatus::kUntrusted) << c.what;
    // The saved bytes are written back so the next case starts from a repository that verifies
    // again.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    std::ofstream(path + ".sig", std::ios::binary | std::ios::trunc) << signature;
  }
  // Signed with a key the installation does not trust.
  TempDir other("repo_key");
  std::string key = other.path() + "/other.pem";
  testing::generateTestKey(key, "ED25519");
  // generateTestKey reports failure with ADD_FAILURE only, so the test stops here rather than
  // signing with a key that was never written.
  ASSERT_FALSE(HasFailure());
  // Replaces every signature with one from the new ED25519 key, which the shipped trust file does
  // not hold.
  signRepositoryFiles(repoDir_, SigningKey::load(key));
  EXPECT_EQ(readAll(), RepoReadStatus::kUntrusted);
  // Trusting both keys, as during a change of keys, accepts it again.
  keys_ = TrustedKeys::fromPem(ReadFile(testing::shippedTrustFile()) + SigningKey::load(key).publicPem());
  EXPECT_EQ(readAll(), RepoReadStatus::kOk);
}

// A server that trickles 2 bytes a second passes the low-speed limit; the
// total limit of each request still ends it: a text after its fixed limit,
// a file after the limit scaled to its declared size.
TEST_F(RepositoryTest, ATricklingServerIsGivenUpAtTheTotalTimeLimit) {
  fs::create_directories(work_.path() + "/www/trickle");
  fs::copy(repoDir_, work_.path() + "/www/trickle/repo", fs::copy_options::recursive);
  NginxServer nginx(work_.path() + "/www");
  ASSERT_TRUE(nginx.started());
  TransferSettings settings;
  settings.textTimeLimitSeconds = 2;
  settings.fileTimeBaseSeconds = 1;
  settings.fileMinBytesPerSecond = 3000;  // 6000 bytes: 1 + 2 seconds
  Repository slow(nginx.url() + "/trickle/repo", settings, ".", keys_);
  auto start = std::chrono::steady_clock::now();
  RepoReadResult opened = slow.open();
  EXPECT_EQ(opened.status, RepoReadStatus::kAccessFailed) << "a trickled marker was read";
  EXPECT_EQ(opened.transfer, TransferStatus::kUnreachable) << opened.message;
  double textSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // With the text limit at 2 seconds, the bounds of 1.5 and 6 seconds leave slack for timing noise
  // and server start-up.
  EXPECT_GE(textSeconds, 1.5);
  EXPECT_LT(textSeconds, 6);

  // The package entry comes from a local copy, since the slow repository cannot read its catalogue
  // in time; the file is then fetched through the slow one.
  Repository fast(repoDir_, {}, ".", keys_);
  RepoPackage fw = find(fast, "7979", "fw_7979_1.02");
  start = std::chrono::steady_clock::now();
  TransferResult r = slow.fetchFile(fw, fw.files[0], dl_);
  double fileSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.status, TransferStatus::kUnreachable) << r.message;
  // The limit is 1 + 6000 / 3000 = 3 seconds, hence at least 2.5 and under 7.
  EXPECT_GE(fileSeconds, 2.5);
  EXPECT_LT(fileSeconds, 7);
  // A download given up at the time limit leaves nothing in the download directory.
  EXPECT_TRUE(downloadDirEntries().empty());
  // The limit grows with the declared size.
  EXPECT_EQ(fileTimeLimitMilliseconds(settings, 0), 1000);
  // 30000 bytes at 3000 bytes per second gives 10 seconds, plus the 1-second base, so 11000 ms.
  EXPECT_EQ(fileTimeLimitMilliseconds(settings, 30000), 11000);
}

TEST_F(RepositoryTest, AServerPasswordGoesOverHttpsOnly) {
  fs::create_directories(work_.path() + "/www");
  fs::copy(repoDir_, work_.path() + "/www/repo", fs::copy_options::recursive);
  NginxServer nginx(work_.path() + "/www");
  ASSERT_TRUE(nginx.started());
  TransferSettings settings;
  settings.serverUser = "tester";
  settings.serverPassword = "preview-pw";
  // nginx.url() is plain http, so a password must not be sent here.
  Repository plain(nginx.url() + "/repo", settings, ".", keys_);
  RepoReadResult opened = plain.open();
  EXPECT_EQ(opened.status, RepoReadStatus::kAccessFailed) << "the password went over http";
  // Refused as a bad location before any request is made; the empty access log shows nothing
  // reached the server.
  EXPECT_EQ(opened.transfer, TransferStatus::kBadLocation);
  EXPECT_NE(opened.message.find("only over https"), std::string::npos) << opened.message;
  EXPECT_EQ(nginx.accessLog(), "");
  Repository local(repoDir_, settings, ".", keys_);
  EXPECT_TRUE(local.open().ok());  // file:// sends the password nowhere
}

TEST(RepositoryLocation, PathsBecomeEncodedFileUrlsAndUrlsStay) {
  // A trailing slash is dropped, a relative path is joined to baseDir and a space becomes %20.
  EXPECT_EQ(locationToUrl("/srv/repo/", "/x"), "file:///srv/repo");
  EXPECT_EQ(locationToUrl("repo dir", "/opt/q"), "file:///opt/q/repo%20dir");
  EXPECT_EQ(locationToUrl("http://127.0.0.1:8080/repo/", "/x"), "http://127.0.0.1:8080/repo");
  EXPECT_EQ(locationToUrl("file:///a#b", "/x"), "file:///a#b");
  EXPECT_EQ(locationToUrl("/a#b?c", "/x"), "file:///a%23b%3Fc");
}

TEST(RepositoryGenerator, RefusesUnsafeSourcesAndNonEmptyOutputs) {
  TempDir src("repo_src"), out("repo_out");
  fs::create_directories(src.path() + "/packages/p");
  // A control character (\x01) in a field makes the generator throw.
  src.Write("packages/p/package.txt", "component a\x01" "b\n");
  src.Write("packages/p/f", "x");
  EXPECT_THROW(generateRepository(src.path(), out.path() + "/new", ""), RepositoryError);
  // The "hosted-elsewhere" field is also refused.
  src.Write("packages/p/package.txt", "hosted-elsewhere http://elsewhere.example/p\n");
  EXPECT_THROW(generateRepository(src.path(), out.path() + "/new2", ""), RepositoryError);
  fs::remove(src.path() + "/packages/p/f");
  // The output directory now holds a file, so it is not empty.
  out.Write("taken", "");
  EXPECT_THROW(generateRepository(src.path(), out.path(), ""), RepositoryError);
  // A key that is not one leaves no output behind.
  fs::remove(out.path() + "/taken");
  src.Write("packages/p/package.txt", "kind update\n");
  src.Write("packages/p/f", "x");
  // The "key" given is the one-byte package file, not a key; the generator must throw and leave no
  // new3 directory behind.
  EXPECT_THROW(generateRepository(src.path(), out.path() + "/new3", src.path() + "/packages/p/f"), RepositoryError);
  EXPECT_FALSE(fs::exists(out.path() + "/new3"));
}

}  // namespace
}  // namespace updaterepo
