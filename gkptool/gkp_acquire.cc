// The acquire command and the acquisition that compareweb shares.
#include "gkptool/acquisition_controller.h"
#include "gkptool/gkp_return_codes.h"
#include "gkptool/gkp_tool.h"
#include "platform/tables/return_code.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkos/zpk_exception.h"

namespace gkptool {

// A rejected command line returns before any directory is created; otherwise the whole package,
// data included, is acquired into localDir_.
int GKPTool::acquire() {
  if (invalid_) return kGKPInvalidCommandLine;
  return acquireToDir(localDir_, false);
}

// downloadDir_ is set first so that compareWeb's later search reads the same directory. A failed
// creation is only logged here. The download pass runs only when the collect pass returned 0, and
// either result is mapped to a tool code.
int GKPTool::acquireToDir(const std::string& directory, bool metadataOnly) {
  downloadDir_ = directory;
  try {
    NORXZPK20::TOSSpecific::CreateDirectories(directory);
  } catch (const NORXZPK20::TZPKException& e) {
    // The download manager reports the directory when it needs it.
    logMessage("GKPTool::acquireToDir() : " + std::string(e.what()) + "\n");
  }
  AcquisitionController controller(*this);
  int result = controller.runCollectPass();
  if (result == 0) result = controller.runDownloadPass(metadataOnly);
  return mapAcquireResult(result);
}

// Example: kNoApplicableUpdate and kContentNotFound both become kGKPAcquireNothing; any code not
// listed becomes kGKPInternalFailure.
int GKPTool::mapAcquireResult(int result) {
  switch (result) {
    case ReturnCode::kSuccess: return kGKPSuccess;
    case ReturnCode::kInvalidCommandLine:
    case ReturnCode::kInvalidMachineType:
    case ReturnCode::kInvalidOs: return kGKPInvalidCommandLine;
    case ReturnCode::kNoApplicableUpdate:
    case ReturnCode::kContentNotFound: return kGKPAcquireNothing;
    default: return kGKPInternalFailure;
  }
}

}  // namespace gkptool
