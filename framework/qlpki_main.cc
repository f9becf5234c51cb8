// Program entry of qlpki_cli.
#include <cstdio>

int main() {
  std::puts("qlpki_cli: this build holds no commands yet.");
  return 1;
}
