#pragma once
// Writes up_result.xml while the updates run. The file is complete for every
// reader at every moment (written whole to a temporary file and renamed) and
// shows a change within a quarter of a second, but it is rewritten at most
// four times a second, so a run of many updates costs a bounded number of
// writes per second rather than two whole-file writes per update. The text
// is kept as its parts between writes: the part before the CURRENT count,
// one fragment per package and the end.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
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

  // The CURRENT count (and package `package`'s fragment) changed.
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
  std::string textLocked() const;
  bool write(const std::string& text);

  const std::string path_;
  const std::string head_;
  const FailureLog logFailure_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::string> packages_;
  int current_ = 0;
  bool dirty_ = false;
  bool everChanged_ = false;
  bool stopping_ = false;
  bool finished_ = false;
  bool finalWritten_ = false;
  std::string firstFailure_;
  std::chrono::steady_clock::time_point lastWrite_{};
  std::thread thread_;
};
