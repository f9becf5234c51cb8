#include "deployment/update_result_writer.h"

#include <string_view>
#include <system_error>

#include "platform/zpkos/os_specific.h"
#include "platform/zpkos/zpk_exception.h"

using NORXZPK20::TOSSpecific;
using NORXZPK20::TZPKException;

namespace {

const char kEnd[] = "\n\t</CONTENT>\n</UPDATE>";

}  // namespace

UpdateResultWriter::UpdateResultWriter(std::string path, std::string head, std::vector<std::string> packages,
                                       FailureLog logFailure)
    : path_(std::move(path)),
      head_(std::move(head)),
      logFailure_(std::move(logFailure)),
      packages_(std::move(packages)) {}

UpdateResultWriter::~UpdateResultWriter() { finish(); }

void UpdateResultWriter::setCurrent(int current) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (finished_) return;
  current_ = current;
  changed(lock);
}

void UpdateResultWriter::setPackage(std::size_t package, std::string fragment, int current) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (finished_) return;
  if (package < packages_.size()) changes_.emplace_back(package, std::move(fragment));
  current_ = current;
  changed(lock);
}

void UpdateResultWriter::changed(std::unique_lock<std::mutex>& /*held*/) {
  dirty_ = true;
  everChanged_ = true;
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread([this] { writeLoop(); });
      return;
    } catch (const std::system_error&) {
      // Without a writer thread the file is written here, when it is due,
      // under the lock: the caller is then the one party writing.
      if (std::chrono::steady_clock::now() - lastWrite_ < kInterval) return;
      dirty_ = false;
      takeChanges();
      noteFailure(writeTaken());
      lastWrite_ = std::chrono::steady_clock::now();
      return;
    }
  }
  // A writer waiting out the interval takes this change with it; only an
  // idle one needs waking (a wake per change would cost two thread
  // switches per change).
  if (idle_) wake_.notify_one();
}

void UpdateResultWriter::writeLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    idle_ = true;
    wake_.wait(lock, [this] { return dirty_ || stopping_; });
    idle_ = false;
    if (stopping_) return;
    // A change soon after a write waits for the interval to pass; the
    // changes that come meanwhile go out with it.
    if (wake_.wait_until(lock, lastWrite_ + kInterval, [this] { return stopping_; })) return;
    dirty_ = false;
    takeChanges();
    lock.unlock();
    const std::string failure = writeTaken();
    lock.lock();
    noteFailure(failure);
    lastWrite_ = std::chrono::steady_clock::now();
  }
}

bool UpdateResultWriter::finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (finished_) return finalWritten_;
  finished_ = true;
  stopping_ = true;
  wake_.notify_one();
  if (thread_.joinable()) {
    lock.unlock();
    thread_.join();
    lock.lock();
  }
  if (!everChanged_) return finalWritten_ = true;
  takeChanges();
  lock.unlock();
  const std::string failure = writeTaken();
  lock.lock();
  noteFailure(failure);
  return finalWritten_ = failure.empty();
}

void UpdateResultWriter::takeChanges() {
  for (auto& [package, fragment] : changes_) packages_[package] = std::move(fragment);
  changes_.clear();
  takenCurrent_ = current_;
}

std::string UpdateResultWriter::currentText(int current) { return std::to_string(current) + "</CURRENT>"; }

std::string UpdateResultWriter::text() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> packages = packages_;
  for (const auto& [package, fragment] : changes_) packages[package] = fragment;
  std::string text = head_ + currentText(current_);
  for (const std::string& fragment : packages) text += fragment;
  return text + kEnd;
}

std::string UpdateResultWriter::firstFailure() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return firstFailure_;
}

void UpdateResultWriter::noteFailure(const std::string& failure) {
  if (firstFailure_.empty()) firstFailure_ = failure;
}

std::string UpdateResultWriter::writeTaken() {
  // 20,000 packages are 20,000 fragments: gathered into blocks of 64 KiB,
  // one write call each.
  constexpr std::size_t kBlock = 64 * 1024;
  const std::string current = currentText(takenCurrent_);
  try {
    // Whole for every reader; not synced each time, it is rewritten often.
    TOSSpecific::WriteFileAtomicInPieces(
        path_,
        [&](const TOSSpecific::TPieceWriter& write) {
          std::string block;
          block.reserve(kBlock);
          auto add = [&](std::string_view piece) {
            if (block.size() + piece.size() > kBlock && !block.empty()) {
              write(block);
              block.clear();
            }
            block += piece;
          };
          add(head_);
          add(current);
          for (const std::string& fragment : packages_) add(fragment);
          add(kEnd);
          write(block);
        },
        0644, false);
    return "";
  } catch (const TZPKException& e) {
    if (logFailure_) logFailure_("Cannot open " + path_ + ". And the error message is " + e.what());
    return e.what();
  }
}
