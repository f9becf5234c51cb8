#include "deployment/update_result_writer.h"

#include <system_error>

#include "platform/zpkos/os_specific.h"
#include "platform/zpkos/zpk_exception.h"

using NORXZPK20::TOSSpecific;
using NORXZPK20::TZPKException;

UpdateResultWriter::UpdateResultWriter(std::string path, std::string head, std::vector<std::string> packages,
                                       FailureLog logFailure)
    : path_(std::move(path)),
      head_(std::move(head)),
      logFailure_(std::move(logFailure)),
      packages_(std::move(packages)) {}

UpdateResultWriter::~UpdateResultWriter() { finish(); }

void UpdateResultWriter::setCurrent(int current) {
  std::unique_lock<std::mutex> lock(mutex_);
  current_ = current;
  changed(lock);
}

void UpdateResultWriter::setPackage(std::size_t package, std::string fragment, int current) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (package < packages_.size()) packages_[package] = std::move(fragment);
  current_ = current;
  changed(lock);
}

void UpdateResultWriter::changed(std::unique_lock<std::mutex>& lock) {
  if (finished_) return;
  dirty_ = true;
  everChanged_ = true;
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread([this] { writeLoop(); });
    } catch (const std::system_error&) {
      // Without a writer thread the file is written here, when it is due.
      if (std::chrono::steady_clock::now() - lastWrite_ < kInterval) return;
      dirty_ = false;
      std::string text = textLocked();
      lock.unlock();
      write(text);
      lock.lock();
      lastWrite_ = std::chrono::steady_clock::now();
      return;
    }
  }
  wake_.notify_one();
}

void UpdateResultWriter::writeLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return dirty_ || stopping_; });
    if (stopping_) return;
    // A change soon after a write waits for the interval to pass; the
    // changes that come meanwhile go out with it.
    if (wake_.wait_until(lock, lastWrite_ + kInterval, [this] { return stopping_; })) return;
    dirty_ = false;
    std::string text = textLocked();
    lock.unlock();
    write(text);
    lock.lock();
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
  std::string text = textLocked();
  lock.unlock();
  bool written = write(text);
  lock.lock();
  finalWritten_ = written;
  return written;
}

std::string UpdateResultWriter::text() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return textLocked();
}

std::string UpdateResultWriter::firstFailure() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return firstFailure_;
}

std::string UpdateResultWriter::textLocked() const {
  const std::string current = std::to_string(current_) + "</CURRENT>";
  static const std::string kEnd = "\n\t</CONTENT>\n</UPDATE>";
  size_t size = head_.size() + current.size() + kEnd.size();
  for (const std::string& fragment : packages_) size += fragment.size();
  std::string text;
  text.reserve(size);
  text += head_;
  text += current;
  for (const std::string& fragment : packages_) text += fragment;
  text += kEnd;
  return text;
}

bool UpdateResultWriter::write(const std::string& text) {
  try {
    // Whole for every reader; not synced each time, it is rewritten often.
    TOSSpecific::WriteFileAtomic(path_, text, 0644, false);
    return true;
  } catch (const TZPKException& e) {
    if (logFailure_) logFailure_("Cannot open " + path_ + ". And the error message is " + e.what());
    std::lock_guard<std::mutex> lock(mutex_);
    if (firstFailure_.empty()) firstFailure_ = e.what();
    return false;
  }
}
