// Program entry of gkptool: one GKPTool per run; its return code is the exit code.
#include <cstdio>
#include <exception>

#include "gkptool/gkp_tool.h"

int main(int argc, char** argv) {
  try {
    gkptool::GKPTool tool(argc, argv);
    return tool.run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gkptool: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "gkptool: unexpected failure\n");
  }
  // Nothing may escape: the run ends as an internal failure, reported as one.
  std::printf("Internal Failure. Please check the log file for more information.\nreturnCode=255\n");
  return 255;
}
