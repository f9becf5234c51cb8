#include "platform/crashreport/crash_handler.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <random>

// The crash path runs inside a signal handler: it uses only async-signal-safe
// calls (open, fchmod, write, read, rename, unlink, close, sigaction, raise) on texts
// prepared at installation. backtrace() is called once at installation so
// that the unwinder is loaded then and not while the process is crashing.

namespace NORXZPK20 {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Everything the crash path needs, prepared by InstallCrashHandler() and never
// freed, so a crash during static destruction still finds it.
struct PreparedReport {
  TCrashReportTexts texts;
  std::string tempPath;
};

std::atomic<const PreparedReport*> prepared{nullptr};
std::atomic<bool> crashing{false};

// --- async-signal-safe helpers

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool writeText(int fd, const char* text) { return writeAll(fd, text, std::strlen(text)); }

// Appends to a fixed buffer, cutting what does not fit.
class FixedText {
 public:
  FixedText& add(const char* text) {
    while (*text != '\0' && length_ + 1 < sizeof text_) text_[length_++] = *text++;
    text_[length_] = '\0';
    return *this;
  }
  FixedText& addNumber(unsigned long value, unsigned base = 10) {
    char digits[32];
    int count = 0;
    do {
      digits[count++] = "0123456789abcdef"[value % base];
      value /= base;
    } while (value != 0);
    char reversed[33];
    for (int i = 0; i < count; ++i) reversed[i] = digits[count - 1 - i];
    reversed[count] = '\0';
    return add(reversed);
  }
  FixedText& addSigned(long value) {
    if (value < 0) add("-");
    return addNumber(value < 0 ? 0ul - static_cast<unsigned long>(value)
                               : static_cast<unsigned long>(value));
  }
  const char* text() const { return text_; }

 private:
  char text_[512] = {};
  size_t length_ = 0;
};

const char* signalName(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

// "\n[Win32 Error: <errno>: <text>]", or without the text when there is none.
void writeErrorLine(int error) {
  FixedText line;
  line.add("\n[Win32 Error: ").addSigned(error);
  if (const char* description = strerrordesc_np(error)) line.add(": ").add(description);
  line.add("]");
  writeText(STDOUT_FILENO, line.text());
}

bool copyFile(const char* source, int to) {
  int from = open(source, O_RDONLY | O_CLOEXEC);
  if (from < 0) return writeText(to, "(unreadable)\n");
  char buffer[4096];
  bool ok = true;
  for (;;) {
    ssize_t n = read(from, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (!writeAll(to, buffer, static_cast<size_t>(n))) {
      ok = false;
      break;
    }
  }
  close(from);
  return ok;
}

// Writes the report for `cause`; the file is complete under its name, or absent.
void writeCrashReport(const char* cause) {
  const PreparedReport* report = prepared.load();
  if (report == nullptr) return;
  const TCrashReportTexts& texts = report->texts;
  writeText(STDOUT_FILENO, texts.announce.c_str());

  // The directory may be writable by others: the temporary name is not
  // guessable and is created new, never written through a planted link.
  int fd = open(report->tempPath.c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd >= 0 && fchmod(fd, 0644) != 0) {  // whatever the umask
    int error = errno;
    close(fd);
    unlink(report->tempPath.c_str());
    errno = error;
    fd = -1;
  }
  if (fd < 0) {
    int error = errno;
    writeText(STDOUT_FILENO, texts.createFailed.c_str());
    writeErrorLine(error);
    return;
  }
  FixedText process;
  process.add("Process id: ").addNumber(static_cast<unsigned long>(getpid())).add("\n");
  bool ok = writeText(fd, texts.heading.c_str()) && writeText(fd, "Cause: ") &&
            writeText(fd, cause) && writeText(fd, "\n") && writeText(fd, process.text()) &&
            writeText(fd, "\nBacktrace:\n");
  if (ok) {
    void* frames[128];
    backtrace_symbols_fd(frames, backtrace(frames, 128), fd);
    ok = writeText(fd, "\nMemory map:\n") && copyFile("/proc/self/maps", fd);
  }
  int error = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && rename(report->tempPath.c_str(), texts.path.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (ok) {
    writeText(STDOUT_FILENO, texts.saved.c_str());
    return;
  }
  unlink(report->tempPath.c_str());
  writeText(STDOUT_FILENO, texts.saveFailed.c_str());
  writeErrorLine(error);
}

void restoreDefaultAction(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

void onFatalSignal(int signal, siginfo_t* info, void*) {
  if (!crashing.exchange(true)) {
    FixedText cause;
    cause.add("signal ").addSigned(signal).add(" (").add(signalName(signal)).add(")");
    if (info != nullptr) {
      cause.add(", code ").addSigned(info->si_code);
      if (signal != SIGABRT) {
        cause.add(", address 0x").addNumber(reinterpret_cast<std::uintptr_t>(info->si_addr), 16);
      }
    }
    writeCrashReport(cause.text());
  }
  // Delivered with the default action once this handler returns (the signal
  // is blocked meanwhile); a fault would also recur at its instruction.
  restoreDefaultAction(signal);
  raise(signal);
}

// --- the uncaught-exception path (a normal context: allocation is fine)

std::string describeCurrentException() {
  std::exception_ptr current = std::current_exception();
  if (!current) return "std::terminate called without an active exception";
  std::string type = "of unknown type";
  if (const std::type_info* info = abi::__cxa_current_exception_type()) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> readable(
        abi::__cxa_demangle(info->name(), nullptr, nullptr, &status), &std::free);
    type = status == 0 && readable ? readable.get() : info->name();
  }
  try {
    std::rethrow_exception(current);
  } catch (const std::exception& e) {
    return "uncaught exception " + type + ": " + e.what();
  } catch (...) {
    return "uncaught exception " + type;
  }
}

[[noreturn]] void onTerminate() {
  if (!crashing.exchange(true)) {
    std::cout.flush();  // what the program printed comes before the report's texts
    std::fflush(stdout);
    writeCrashReport(describeCurrentException().c_str());
  }
  restoreDefaultAction(SIGABRT);
  std::abort();
}

void installHandlers() {
  // An alternate stack, so that a stack overflow can still be reported.
  static constexpr size_t kStackSize = 64 * 1024;
  static char* alternateStack = new char[kStackSize];
  stack_t stack{};
  stack.ss_sp = alternateStack;
  stack.ss_size = kStackSize;
  sigaltstack(&stack, nullptr);

  struct sigaction action {};
  action.sa_sigaction = onFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signal : kFatalSignals) sigaction(signal, &action, nullptr);
  std::set_terminate(onTerminate);
}

}  // namespace

void InstallCrashHandler(const TCrashReportTexts& texts) {
  std::random_device random;
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%08x%08x", random(), random());
  auto* report = new PreparedReport{
      texts, texts.path + ".tmp." + std::to_string(getpid()) + "." + suffix};
  prepared.store(report);  // an earlier report stays allocated: a crash may be reading it

  void* warmUp[4];
  backtrace(warmUp, 4);
  installHandlers();
}

}  // namespace NORXZPK20
