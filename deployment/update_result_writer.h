#pragma once
// Writes up_result.xml while the updates run. The file is complete for every
// reader at every moment (written whole to a temporary file and renamed) and
// shows a change within a quarter of a second, but it is rewritten at most
// four times a second, so a run of many updates costs a bounded number of
// writes per second rather than two whole-file writes per update. The text
// is kept as its parts between writes: the part before the CURRENT count,
// one fragment per package and the end. A change costs the caller only the
// note of its fragment: the writer takes the changes made since its last
// write and streams the parts to the file in blocks, so neither side copies or holds
// the lock over the whole text.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class UpdateResultWriter {
 public:
  static constexpr std::chrono::milliseconds kInterval{250};
  // Gets the message of each write that failed.
  using FailureLog = std::function<void(const std::string& message)>;

  // `head` is the text up to "<CURRENT>", `packages` the fragment of each
  // package. Nothing is written before the first change.
  UpdateResultWriter(std::string path, std::string head, std::vector<std::string> packages,
                     FailureLog logFailure);
  ~UpdateResultWriter();  // finish()
  UpdateResultWriter(const UpdateResultWriter&) = delete;
  UpdateResultWriter& operator=(const UpdateResultWriter&) = delete;

  // The CURRENT count (and package `package`'s fragment) changed. After
  // finish() changes are ignored.
  void setCurrent(int current);
  void setPackage(std::size_t package, std::string fragment, int current);
  // Writes the latest state at once (nothing when nothing changed) and ends
  // the background writes. True when the file holds that state; a second
  // call writes nothing more and gives the first one's answer.
  bool finish();

  // The whole text of the latest state.
  std::string text() const;
  // Why the first write that failed failed; "" while none has.
  std::string firstFailure() const;

 private:
  void changed(std::unique_lock<std::mutex>& lock);
  void writeLoop();
  // Under the lock: moves the changes made since the last write into the
  // state to write next.
  void takeChanges();
  // Writes that state, by the one party writing: "", or why it failed
  // (told to the failure log).
  std::string writeTaken();
  // Under the lock: keeps the first failure.
  void noteFailure(const std::string& failure);
  static std::string currentText(int current);

  const std::string path_;
  const std::string head_;
  const FailureLog logFailure_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  // Under mutex_: the changes since the last write, in their order.
  std::vector<std::pair<std::size_t, std::string>> changes_;
  int current_ = 0;
  // The state to write: changed only under mutex_ by the party writing (the
  // writer thread; without it the caller, under the lock throughout; at the
  // end finish()), which alone reads it outside the lock.
  std::vector<std::string> packages_;
  int takenCurrent_ = 0;
  bool dirty_ = false;
  bool everChanged_ = false;
  bool idle_ = false;  // the writer thread waits for a change (not for the interval)
  bool stopping_ = false;
  bool finished_ = false;
  bool finalWritten_ = false;
  std::string firstFailure_;
  std::chrono::steady_clock::time_point lastWrite_{};
  std::thread thread_;
};
