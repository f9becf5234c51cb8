// Cost of one program run through RunProcess against a bare posix_spawn and
// waitpid of the same program: what the output pipe and the wait add.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include "platform/zpkos/os_specific.h"

extern char** environ;

namespace {

void BM_BareSpawn(benchmark::State& state) {
  char program[] = "/bin/true";
  char* argv[] = {program, nullptr};
  for (auto _ : state) {
    pid_t pid = -1;
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("posix_spawn failed");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
  }
}
BENCHMARK(BM_BareSpawn)->Unit(benchmark::kMillisecond);

void BM_RunProcess(benchmark::State& state) {
  NORXZPK20::TProcessRequest request;
  request.program = "/bin/true";
  request.timeLimitSeconds = static_cast<int>(state.range(0));
  for (auto _ : state) {
    auto result = NORXZPK20::TOSSpecific::RunProcess(request);
    if (result.outcome != NORXZPK20::TProcessResult::Outcome::kExited) {
      state.SkipWithError(result.error.c_str());
      break;
    }
  }
}
BENCHMARK(BM_RunProcess)->Arg(-1)->Arg(60)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
