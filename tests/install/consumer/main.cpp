// Uses one function of each installed library: prints a driver status text
// and a storage library status text.
#include <array>
#include <cstdio>

#include "kel/kel.h"
#include "vxllib/vxllib.h"

int main() {
  std::array<char, KEL_ERROR_TEXT_SIZE> text{};
  kelGetErrorString(0, text);
  std::printf("%s\n%s\n", vxl::vxl_errtext(0xF0A1), text.data());
  return 0;
}
