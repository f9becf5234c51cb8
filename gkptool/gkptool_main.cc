// Program entry of gkptool.
#include <cstdio>

int main() {
  std::puts("gkptool: this build holds no commands yet.");
  return 1;
}
