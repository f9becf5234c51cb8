// Program entry of hkbcli.
#include <cstdio>

int main() {
  std::puts("hkbcli: this build holds no menus yet.");
  return 0;
}
