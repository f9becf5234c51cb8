// Program entry of qlpki_cli: runs in its own directory, where its data files
// are, and ends with the run's exit code (RunProgram: no exception leaves it).
#include <memory>

#include "platform/zpkos/os_specific.h"
#include "qlpki_cli/main_controller.h"
#include "qlpki_cli/program_entry.h"

int main(int argc, char** argv) {
  return RunProgram([argc, argv] {
    NORXZPK20::TOSSpecific::SetCurrentDir(NORXZPK20::TOSSpecific::GetProgramDir());
    return std::make_unique<MainController>(argc, argv);
  });
}
