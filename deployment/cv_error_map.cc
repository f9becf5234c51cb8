#include <utility>
#include <vector>

#include "deployment/cv_controller.h"

int mapChassisError(int status) {
  static const std::pair<std::vector<int>, int> kTable[] = {
      {{1, 5}, 109},
      {{2, 3, 4, 6, 15, 32, 35, 36, 37, 38, 39}, 110},
      {{8, 9}, 111},
      {{10, 11, 12, 13, 14, 16, 17}, 112},
      {{18}, 113},
      {{19, 20, 44}, 114},
      {{45}, 115},
      {{-1, 7, 34, 46}, 116},
      {{33}, 117},
      {{25, 29}, 118},
      {{48}, 119},
      {{26}, 120},
      {{22}, 121},
      {{23, 24, 28, 31}, 122},
      {{27}, 123},
      {{-100, 21}, 124},
      {{100}, 125},
      {{101}, 126},
      {{102}, 127},
  };
  for (const auto& [statuses, code] : kTable) {
    for (int s : statuses) {
      if (s == status) return code;
    }
  }
  if (status == 0) return 0;
  // 256 would end the program with exit code 0: a failure must not look
  // like success.
  if (status < 1 || status > 255) return 1;
  return status;
}
