// Program entry of hkbcli: one TZpkCli for the whole run.
#include <exception>

#include "hkbcli/zpk_cli.h"
#include "platform/zpkcore/root_object.h"

namespace {
hkbcli::TZpkCli* g_zpkCli = nullptr;
}

int main(int argc, char** argv) {
  try {
    g_zpkCli = new hkbcli::TZpkCli();
    int result = g_zpkCli->Run(argc, argv);
    delete g_zpkCli;
    g_zpkCli = nullptr;
    return result;
  } catch (const std::exception& e) {
    NORXZPK20::TRootObject::GetCoreLogger()->Log(0, std::string("hkbcli main() : ") + e.what());
    return 1;
  }
}
