#pragma once
// A first-in first-out queue of owned records shared by two threads. The
// lock is held for one push or one removal only; a waiting reader wakes as
// soon as a record arrives.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

template <typename T>
class MessageQueue {
 public:
  void push(std::unique_ptr<T> record) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      records_.push_back(std::move(record));
    }
    arrived_.notify_all();
  }

  // The first record, removed; null when the queue is empty.
  std::unique_ptr<T> pop() {
    std::lock_guard<std::mutex> lock(mutex_);
    return takeFirst();
  }

  // As pop, but waits up to `limit` for a record to arrive.
  std::unique_ptr<T> waitPop(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    arrived_.wait_for(lock, limit, [this] { return !records_.empty(); });
    return takeFirst();
  }

  // Waits up to `limit` until a record is queued or wake() is called; the
  // record stays queued.
  void waitForRecord(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    arrived_.wait_for(lock, limit, [this] { return !records_.empty() || woken_; });
    woken_ = false;
  }
  // Ends a waitForRecord early (something else changed for the reader).
  void wake() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      woken_ = true;
    }
    arrived_.notify_all();
  }

  bool empty() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_.empty();
  }

 private:
  std::unique_ptr<T> takeFirst() {
    if (records_.empty()) return nullptr;
    std::unique_ptr<T> first = std::move(records_.front());
    records_.pop_front();
    return first;
  }

  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<std::unique_ptr<T>> records_;
  bool woken_ = false;
};
