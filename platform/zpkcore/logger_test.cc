/*
 * Tests for the core logger and its helpers. Each test gives a fresh TLogger a file in the
 * fixture's temporary directory, logs through it directly or through TLogLinesWriter,
 * TBatchedLogger or TLogHold, then reads the file back and compares the text after each line's
 * prefix. A plain TLogger writes each entry before Log returns, so reading right after a call sees
 * it. Tests that run several cases remove the file between them, because SetOutputFile appends to
 * what is already there.
 */
#include "platform/zpkcore/logger.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/zpkos/fault_injection_env.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkcore/root_object.h"
#include "platform/testing/temp_dir.h"

namespace NORXZPK20 {
namespace {

namespace fs = std::filesystem;

class LoggerTest : public ::testing::Test {
 protected:

  // getline drops the "\n" but keeps any "\r", so a "\r" the logger left in a line shows up in the
  // compared text.
  std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  TempDir tmp_{"zpkcore_log"};
  std::string dir_ = tmp_.path();
};

// The text part of an entry line, after "<date> <time> [<level>] ".
std::string TextOf(const std::string& line) {
  // The stamp holds no "] ", so the first one ends the prefix even when the text itself contains
  // "] ".
  size_t close = line.find("] ");
  return close == std::string::npos ? "" : line.substr(close + 2);
}

// "too detailed" is dropped at level 2 before any file exists, so it is never queued. The early
// failure waits in pending_ and is written when SetOutputFile opens the file. Log trims its
// leading "\n". The last entry is level 1 against level 0, so it is dropped.
TEST_F(LoggerTest, KeepsEarlyEntriesAndFiltersByLevel) {
  TLogger logger;
  logger.SetLevel(2);
  logger.Log(0, "\nMainController::runLoop() : early failure");
  logger.Log(3, "too detailed");
  ASSERT_TRUE(logger.SetOutputFile(dir_ + "/run.log").IsSuccess());
  logger.Log(2, "progress\n");
  logger.SetLevel(4);
  logger.Log(4, "detail");
  logger.SetLevel(0);
  logger.Log(1, "warning dropped");

  std::vector<std::string> lines = Lines(dir_ + "/run.log");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(TextOf(lines[0]), "MainController::runLoop() : early failure");
  EXPECT_EQ(TextOf(lines[1]), "progress");
  EXPECT_EQ(TextOf(lines[2]), "detail");
  // "yyyy-mm-dd hh:mm:ss.mmm [0] ": digits where the pattern has 9.
  const std::string shape = "9999-99-99 99:99:99.999 [0] ";
  // Only the first line is checked: the prefix is 23 stamp characters, then " [0] ", so the text
  // starts at offset 28.
  ASSERT_GT(lines[0].size(), shape.size());
  for (size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] == '9') {
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(lines[0][i]))) << lines[0];
    } else {
      EXPECT_EQ(lines[0][i], shape[i]) << lines[0];
    }
  }
  EXPECT_EQ(logger.GetOutputFile(), dir_ + "/run.log");
}

// The missing directory makes the open fail, so the entry stays pending. LogSecondary does not
// trim, but it drops the "\r" before "\n". Its "+" tag shows as "[2+]".
TEST_F(LoggerTest, SecondaryOutputKeepsItsLinesAndAFailedFileKeepsEntries) {
  TLogger logger;
  EXPECT_FALSE(logger.SetOutputFile(dir_ + "/no/such/dir/run.log").IsSuccess());
  logger.LogSecondary(2, "line one\r\nline two");
  ASSERT_TRUE(logger.SetOutputFile(dir_ + "/run.log").IsSuccess());
  std::vector<std::string> lines = Lines(dir_ + "/run.log");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(TextOf(lines[0]), "line one");
  EXPECT_EQ(TextOf(lines[1]), "line two");
  EXPECT_NE(lines[0].find("[2+]"), std::string::npos);
}

TEST_F(LoggerTest, AFileThatCannotBeWrittenIsSaidOnceOnStandardError) {
  TFaultInjectionEnv faults;
  faults.Fail(TFaultInjectionEnv::Op::kWrite, "run.log", ENOSPC);
  TScopedOSEnv scope(&faults);
  TLogger logger;
  logger.Log(2, "early entry");
  ::testing::internal::CaptureStderr();
  // Capture starts before SetOutputFile because the queued early entry is written inside it, and
  // that first failed write is the one reported.
  ASSERT_TRUE(logger.SetOutputFile(dir_ + "/run.log").IsSuccess());
  for (int i = 0; i < 3; ++i) logger.Log(2, "entry " + std::to_string(i));
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, "Cannot write the log file " + dir_ + "/run.log: " + std::strerror(ENOSPC) +
                      ". Log entries of this run are lost.\n");
  // 4 = the early entry plus the three later ones. Each write is tried, but writeFailureSaid_
  // keeps stderr to one notice.
  EXPECT_EQ(faults.InjectedCount(), 4);
}

TEST_F(LoggerTest, EveryLineOfAnEntryGetsThePrefix) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;  // the texts after the prefix
  };
  const std::string longLine(5000, 'x');
  // Second case: trimming leaves "first\r\n\nthird\rline". The "\r" before "\n" is dropped, the
  // lone "\r" stays, and the inner blank line stays. "\n\n" trims to empty, which is still one
  // empty entry.
  for (const Case& c : std::vector<Case>{{"one", {"one"}},
                                         {"\r\n\nfirst\r\n\nthird\rline\n\n", {"first", "", "third\rline"}},
                                         {"a\n\n\nb\r\n" + longLine + "\nc", {"a", "", "", "b", longLine, "c"}},
                                         {"\n\n", {""}}}) {
    TLogger logger;
    ASSERT_TRUE(logger.SetOutputFile(dir_ + "/run.log").IsSuccess());
    logger.Log(2, c.text);
    std::vector<std::string> lines = Lines(dir_ + "/run.log");
    ASSERT_EQ(lines.size(), c.lines.size()) << c.text;
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].substr(23, 5), " [2] ") << c.text;
      // Write makes the stamp once, so every line of an entry carries the same time.
      EXPECT_EQ(lines[i].substr(0, 23), lines[0].substr(0, 23)) << "one stamp for the entry";
      EXPECT_EQ(lines[i].substr(28), c.lines[i]) << c.text;
    }
    fs::remove(dir_ + "/run.log");
  }
}

// Each Log makes its whole entry and appends it under mutex_, so the two threads' 200-character
// lines can only alternate as whole lines.
TEST_F(LoggerTest, TwoThreadsGiveWholeLines) {
  TLogger logger;
  ASSERT_TRUE(logger.SetOutputFile(dir_ + "/run.log").IsSuccess());
  const int kEntries = 2000;
  auto writer = [&](char letter) {
    std::string text(200, letter);
    for (int i = 0; i < kEntries; ++i) logger.Log(2, text);
  };
  std::thread a(writer, 'a');
  std::thread b(writer, 'b');
  a.join();
  b.join();
  std::vector<std::string> lines = Lines(dir_ + "/run.log");
  ASSERT_EQ(lines.size(), 2u * kEntries);
  for (const std::string& line : lines) {
    std::string text = TextOf(line);
    ASSERT_TRUE(text == std::string(200, 'a') || text == std::string(200, 'b')) << line;
  }
}

TEST_F(LoggerTest, AnEntryOfManyMegabytesStaysWholeAndInOrderBesideAnotherThread) {
  TLogger logger;
  ASSERT_TRUE(logger.SetOutputFile(dir_ + "/run.log").IsSuccess());
  // Each row is about 100 bytes, so the entry is about 4 MiB. Against kPieceSize of 1 MiB it is
  // appended in about four pieces.
  const int kLines = 40000;  // about 4 MiB: written in several pieces
  std::string big;
  for (int i = 0; i < kLines; ++i) big += "row " + std::to_string(i) + std::string(90, '.') + "\n";
  std::atomic<bool> done{false};
  std::thread other([&] {
    while (!done) logger.Log(2, "small");
  });
  logger.Log(2, big);
  done = true;
  other.join();
  std::vector<std::string> lines = Lines(dir_ + "/run.log");
  size_t first = 0;
  while (first < lines.size() && TextOf(lines[first]) == "small") ++first;
  ASSERT_LE(first + kLines, lines.size());
  for (int i = 0; i < kLines; ++i) {
    ASSERT_EQ(TextOf(lines[first + i]), "row " + std::to_string(i) + std::string(90, '.'))
        << "line " << i << " of the entry";
  }
  for (size_t k = first + kLines; k < lines.size(); ++k) ASSERT_EQ(TextOf(lines[k]), "small");
}

// Counts the entries it hands on to a TLogger.
class CountingLogger : public ILogger {
 public:
  // Forwards everything to the TLogger, counting only Log calls. That count shows how many entries
  // a writer or batcher produced. BeginHold and EndHold keep the base class's empty versions.
  explicit CountingLogger(TLogger& to) : to_(to) {}
  void Log(int level, const std::string& text) override {
    ++entries;
    to_.Log(level, text);
  }
  void LogSecondary(int level, const std::string& text) override { to_.LogSecondary(level, text); }
  void Flush() override {}
  int GetLevel() const override { return to_.GetLevel(); }
  void SetLevel(int level) override { to_.SetLevel(level); }
  std::string GetOutputFile() const override { return to_.GetOutputFile(); }
  TZPKStatusCode SetOutputFile(const std::string& path) override { return to_.SetOutputFile(path); }
  int entries = 0;

 private:
  TLogger& to_;
};

TEST_F(LoggerTest, TextLoggedInPiecesHasTheLinesOfOneEntry) {
  // Blank lines at every place a piece or an entry could end, line breaks
  // at both ends and "\r\n" line ends.
  std::string text = "\n\nfirst\n\n";
  for (int i = 0; i < 300; ++i) {
    text += "row " + std::to_string(i) + "\nmore " + (i % 7 == 0 ? "\r\n\n\n" : "\n\n");
  }
  text += "last\n\n";
  struct Case {
    std::string text;
    size_t pieceSize, entrySize;
    bool severalEntries;
  };
  // With entrySize 1 << 20 nothing reaches the size, so only Finish logs. "" gets no Append at
  // all, yet Finish logs once because logged_ is false.
  for (const Case& c : std::vector<Case>{{text, 1, 16, true},
                                         {text, 5, 100, true},
                                         {text, 4096, 64, true},
                                         {text, 3, 1 << 20, false},
                                         {"\n\n", 1, 1, false},
                                         {"", 1, 1, false},
                                         {"a\n\nb", 1, 1, false},
                                         {"a\nb\n\nc", 1, 1, true}}) {
    TLogger whole, pieces;
    ASSERT_TRUE(whole.SetOutputFile(dir_ + "/whole.log").IsSuccess());
    ASSERT_TRUE(pieces.SetOutputFile(dir_ + "/pieces.log").IsSuccess());
    whole.Log(2, c.text);
    CountingLogger counted(pieces);
    TLogLinesWriter writer(counted, 2, c.entrySize);
    for (size_t at = 0; at < c.text.size(); at += c.pieceSize) writer.Append(c.text.substr(at, c.pieceSize));
    writer.Finish();
    std::vector<std::string> expected = Lines(dir_ + "/whole.log"), got = Lines(dir_ + "/pieces.log");
    // Stamps differ between the two files, so only the texts after the prefix are compared.
    for (std::string& line : expected) line = TextOf(line);
    for (std::string& line : got) line = TextOf(line);
    EXPECT_EQ(got, expected) << "pieces of " << c.pieceSize << ", entries of " << c.entrySize;
    EXPECT_EQ(counted.entries > 1, c.severalEntries) << counted.entries << " entries";
    fs::remove(dir_ + "/whole.log");
    fs::remove(dir_ + "/pieces.log");
  }
}

TEST_F(LoggerTest, BatchedEntriesGiveTheLinesOfTheEntriesOneByOne) {
  struct Entry {
    int level;
    std::string text;
  };
  std::vector<Entry> entries;
  for (int i = 0; i < 200; ++i) {
    entries.push_back({2, "pkg" + std::to_string(i) + " is selected for update because version is older."});
    entries.push_back({2, "\nInstalled version : 1." + std::to_string(i) + "\r\n"});
    // Trimming leaves this empty, so TBatchedLogger flushes its batch and passes the raw text on,
    // and the target writes one empty line as Log would.
    if (i % 50 == 3) entries.push_back({2, "\n\n"});       // an empty line of its own
    // Above the target's level 2, so TBatchedLogger drops it before it can break a batch.
    if (i % 40 == 5) entries.push_back({4, "not kept"});  // above the level
    // A level change flushes the run at level 2 and starts a run at level 0.
    if (i % 30 == 7) entries.push_back({0, "a failure\n\nwith a blank line inside"});
  }
  TLogger direct, target;
  direct.SetLevel(2);
  target.SetLevel(2);
  ASSERT_TRUE(direct.SetOutputFile(dir_ + "/direct.log").IsSuccess());
  ASSERT_TRUE(target.SetOutputFile(dir_ + "/batched.log").IsSuccess());
  CountingLogger counted(target);
  {
    // The scope's end destroys the batcher, whose destructor flushes the last batch before the
    // files are read.
    TBatchedLogger batched(counted, 512);
    for (const Entry& e : entries) {
      direct.Log(e.level, e.text);
      batched.Log(e.level, e.text);
    }
  }
  std::vector<std::string> expected = Lines(dir_ + "/direct.log"), got = Lines(dir_ + "/batched.log");
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    // The same text at the same level.
    EXPECT_EQ(got[i].substr(24), expected[i].substr(24)) << "line " << i;
  }
  // With 512-byte batches, runs of about ten short entries reach the target as one Log, so far
  // fewer Log calls arrive than entries were given.
  EXPECT_LT(counted.entries, static_cast<int>(entries.size()) / 4);
}

TEST_F(LoggerTest, HeldEntriesKeepTheirLinesAndOrderAndWaitOnlyForTheHoldToEnd) {
  TLogger direct, held;
  ASSERT_TRUE(direct.SetOutputFile(dir_ + "/direct.log").IsSuccess());
  ASSERT_TRUE(held.SetOutputFile(dir_ + "/held.log").IsSuccess());
  auto log = [&](int level, const std::string& text) {
    direct.Log(level, text);
    held.Log(level, text);
  };
  // Written at once, so held.log has one line before any hold begins.
  held.Log(2, "before the hold");
  direct.Log(2, "before the hold");
  {
    TLogHold outer(held);
    log(2, "first\r\nsecond");
    {
      TLogHold inner(held);
      log(0, "\n\n");  // an empty entry
      log(2, "third\n");
    }
    // The inner hold only takes holds_ from 2 back to 1. Only the outer one's end writes.
    EXPECT_EQ(Lines(dir_ + "/held.log").size(), 1u) << "an inner hold's end writes nothing";
    held.LogSecondary(2, "captured\n\nlines");
    direct.LogSecondary(2, "captured\n\nlines");
    held.Flush();
    // 8 = "before the hold", then the held lines "first", "second", the empty entry and "third",
    // then "captured", "", "lines" from LogSecondary, which joins the held entries too.
    EXPECT_EQ(Lines(dir_ + "/held.log").size(), 8u) << "Flush writes what is held";
    log(2, "after the flush");
    // More than a write's worth: written while the hold lasts, in whole lines.
    for (int i = 0; i < 1000; ++i) log(2, "row " + std::to_string(i) + std::string(100, '.'));
    const std::vector<std::string> during = Lines(dir_ + "/held.log"), logged = Lines(dir_ + "/direct.log");
    EXPECT_GT(during.size(), 9u);
    EXPECT_LT(during.size(), logged.size());
    // What has been written is a prefix, in order, of what the direct logger wrote.
    for (size_t i = 0; i < during.size(); ++i) ASSERT_EQ(TextOf(during[i]), TextOf(logged[i])) << "line " << i;
  }
  std::vector<std::string> expected = Lines(dir_ + "/direct.log"), got = Lines(dir_ + "/held.log");
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].substr(24), expected[i].substr(24)) << "line " << i;
  // With no hold left, holds_ is 0 and the entry is written at once.
  held.Log(2, "not held");
  EXPECT_EQ(Lines(dir_ + "/held.log").size(), expected.size() + 1);
}

TEST_F(LoggerTest, AHeldEntryIsWrittenByTheFirstEntryASecondAfterIt) {
  TLogger logger;
  ASSERT_TRUE(logger.SetOutputFile(dir_ + "/run.log").IsSuccess());
  TLogHold hold(logger);
  logger.Log(2, "old");
  // More than kMaxHoldTime (1 s). "new" is added to held_, and the age check then writes both
  // entries while the hold still lives.
  std::this_thread::sleep_for(std::chrono::milliseconds(1050));
  logger.Log(2, "new");
  std::vector<std::string> lines = Lines(dir_ + "/run.log");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(TextOf(lines[0]), "old");
  EXPECT_EQ(TextOf(lines[1]), "new");
}

TEST_F(LoggerTest, RefusesWhatWasPlantedUnderTheLogNameAndSetsItsMode) {
  // A log directory that anyone may write, as a shared one may be.
  ASSERT_EQ(chmod(dir_.c_str(), 01777), 0);
  const std::string victim = dir_ + "/victim";
  std::ofstream(victim) << "precious\n";
  const std::string link = dir_ + "/link.log";
  fs::create_symlink(victim, link);
  const std::string fifo = dir_ + "/fifo.log";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  const std::string foreign = dir_ + "/foreign.log";
  std::ofstream(foreign) << "";
  ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);  // a file of "nobody"

  for (const std::string& planted : {link, fifo, foreign}) {
    TLogger logger;
    logger.Log(0, "entry");
    EXPECT_EQ(logger.SetOutputFile(planted), TZPKStatusCode::kAccessDenied) << planted;
    // A refused open never reaches the locked part, so path_ stays empty and the entry stays
    // pending.
    EXPECT_EQ(logger.GetOutputFile(), "") << planted;
  }
  EXPECT_EQ(TOSSpecific::CaptureFileLoader(victim, false), "precious\n");
  EXPECT_EQ(fs::file_size(foreign), 0u);

  // With umask 0 nothing masks the mode, so the permissions seen are exactly what the open asked
  // for, 0644.
  const mode_t previous = umask(0);
  TLogger logger;
  TZPKStatusCode status = logger.SetOutputFile(dir_ + "/run.log");
  umask(previous);
  ASSERT_TRUE(status.IsSuccess());
  logger.Log(0, "entry");
  EXPECT_EQ(fs::status(dir_ + "/run.log").permissions(), fs::perms(0644));
  EXPECT_EQ(Lines(dir_ + "/run.log").size(), 1u);
}

TEST(CoreLogger, IsOneProcessWideObject) {
  EXPECT_TRUE(TLogger::Initialize().IsSuccess());
  EXPECT_NE(TRootObject::GetCoreLogger(), nullptr);
  // GetCoreLogger returns one static pointer, made on first use and never deleted.
  EXPECT_EQ(TRootObject::GetCoreLogger(), TRootObject::GetCoreLogger());
}

}  // namespace
}  // namespace NORXZPK20
