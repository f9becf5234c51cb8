/*
 * Keeps one process-wide log handler and its data under a mutex, and passes each entry to it or,
 * when none is set, prints "[level] text" to standard error.
 */
#include "platform/cimple/log.h"

#include <cstdio>
#include <mutex>

namespace cimple {

namespace {

std::mutex g_mutex;
Log_Handler g_handler = nullptr;
void* g_data = nullptr;

}  // namespace

void set_log_handler(Log_Handler handler, void* data) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_handler = handler;
  g_data = data;
}

void log(int level, const char* text) {
  Log_Handler handler;
  void* data;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    handler = g_handler;
    data = g_data;
  }
  if (handler != nullptr) {
    handler(level, text, data);
  } else {
    std::fprintf(stderr, "[%d] %s\n", level, text);
  }
}

}  // namespace cimple
