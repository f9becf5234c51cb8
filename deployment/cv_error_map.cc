#include <utility>
#include <vector>

#include "deployment/cv_controller.h"
#include "platform/tables/return_code.h"

int mapChassisError(int status) {
  static const std::pair<std::vector<int>, int> kTable[] = {
      {{1, 5}, ReturnCode::kChassisParametersInvalid},
      {{2, 3, 4, 6, 15, 32, 35, 36, 37, 38, 39}, ReturnCode::kMmConnectFailed},
      {{8, 9}, ReturnCode::kMmLoginInvalid},
      {{10, 11, 12, 13, 14, 16, 17}, ReturnCode::kMmCommandError},
      {{18}, ReturnCode::kMmFilesMissing},
      {{19, 20, 44}, ReturnCode::kMmFilesInvalid},
      {{45}, ReturnCode::kMmFilesNotNewer},
      {{-1, 7, 34, 46}, ReturnCode::kMmUpdateFailed},
      {{33}, ReturnCode::kIoBayInvalid},
      {{25, 29}, ReturnCode::kIoConnectFailed},
      {{48}, ReturnCode::kIoLoginInvalid},
      {{26}, ReturnCode::kIoImageMissing},
      {{22}, ReturnCode::kFileServerMissing},
      {{23, 24, 28, 31}, ReturnCode::kFileServerLoginInvalid},
      {{27}, ReturnCode::kIoImageInvalid},
      {{-100, 21}, ReturnCode::kIoUpdateFailed},
      {{100}, ReturnCode::kRspFileMissing},
      {{101}, ReturnCode::kRspFileInvalid},
      {{102}, ReturnCode::kScriptNotCreated},
  };
  for (const auto& [statuses, code] : kTable) {
    for (int s : statuses) {
      if (s == status) return code;
    }
  }
  if (status == 0) return 0;
  // 256 would end the program with exit code 0: a failure must not look
  // like success.
  if (status < 1 || status > 255) return ReturnCode::kGenericFailure;
  return status;
}
