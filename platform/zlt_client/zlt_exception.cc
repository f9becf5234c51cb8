#include "platform/zlt_client/zlt_exception.h"

#include <array>
#include <utility>

namespace zltl {
namespace {

struct CatalogueRow {
  ZLTMessage::Id id;
  const char* key;
  const char* text;
};

constexpr std::array<CatalogueRow, 7> kCatalogue{{
    {ZLTMessage::CmnUnknownError, "unknownError", "Unexpected service client error"},
    {ZLTMessage::CmnConnectError, "connectError", "Error preparing connectivity path"},
    {ZLTMessage::CmnServiceCallError, "serviceCallError", "Error preparing web service call"},
    {ZLTMessage::CmnBadResponse, "badResponse", "The update service sent an unusable answer"},
    {ZLTMessage::CmnCreateDirFailed, "createDirFailed", "Unable to create directory"},
    {ZLTMessage::CmnDownloadFileError, "downloadFileError", "Error downloading file"},
    {ZLTMessage::CmnConfigError, "configError", "Error in the service client configuration"},
}};

}  // namespace

std::string ZLTMessage::getText() const {
  for (const CatalogueRow& row : kCatalogue)
    if (row.id == id_) return row.text;
  return kCatalogue[0].text;
}

std::string ZLTMessage::getString(const std::string& key) {
  for (const CatalogueRow& row : kCatalogue)
    if (key == row.key) return row.text;
  return key;
}

ZLTException::ZLTException(ZLTMessage::Id id, const std::string& detail)
    : std::runtime_error(ZLTMessage(id).getText() + (detail.empty() ? "" : ": " + detail)),
      message_(id) {}

}  // namespace zltl
