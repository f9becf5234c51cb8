/*
 * Finds and updates the package a ContentNode's `current` index points at, ignoring any index
 * outside the package list, and names platforms through the update repository's table.
 */
#include "platform/zpkfetch/zpkfetch.h"

#include "platform/updaterepo/repo_platforms.h"

namespace ZLTAcquistion {

_PACKAGEDATA* ContentNode::currentPackage() {
  // The index is checked against both ends, so -1 (no status yet) or a stale index past the end
  // returns null and leaves every record untouched.
  if (current < 0 || static_cast<std::size_t>(current) >= packages_.size()) return nullptr;
  return &packages_[static_cast<std::size_t>(current)];
}

void ContentNode::setStatus(const std::string& status) {
  if (_PACKAGEDATA* p = currentPackage()) p->status = status;
}

void ContentNode::setAcquiredSize(long kb) {
  if (_PACKAGEDATA* p = currentPackage()) p->acquiredSize = kb;
}

void ContentNode::setAcquiredSize() {
  // Marks the package complete by copying its whole size in KB.
  if (_PACKAGEDATA* p = currentPackage()) p->acquiredSize = p->size;
}

std::string getPlatformName(int osId, int arch) { return updaterepo::platformName(osId, arch); }

}  // namespace ZLTAcquistion
