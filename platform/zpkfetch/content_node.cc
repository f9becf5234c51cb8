#include "platform/zpkfetch/zpkfetch.h"

namespace ZLTAcquistion {

_PACKAGEDATA* ContentNode::currentPackage() {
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
  if (_PACKAGEDATA* p = currentPackage()) p->acquiredSize = p->size;
}

std::string getPlatformName(int osId, int arch) {
  switch (osId) {
    case 0: return "NONE";
    case 1: case 301: case 302: case 303: return "VMware";
    case 101: case 102: case 105: case 106: return "Windows 2000";
    case 999: return "ALL";
    default: break;
  }
  if (arch != 1 && arch != 2) return "";
  std::string base;
  switch (osId) {
    case 103: case 107: case 108: base = "Windows 2003"; break;
    case 104: base = "Windows PE"; break;
    case 109: base = "Windows 2008"; break;
    case 201: base = "RHEL 3"; break;
    case 202: base = "RHEL 4"; break;
    case 203: base = "RHEL 5"; break;
    case 205: base = "SLES 9"; break;
    case 206: base = "SLES 10"; break;
    case 207: base = "SLES 11"; break;
    default: return "";
  }
  return arch == 2 ? base + " x64" : base;
}

}  // namespace ZLTAcquistion
