#pragma once
// How the simulated chassis fetches an I/O image named by URL: libcurl over
// tftp:// or ftp://, from 127.0.0.1, ::1 or localhost only.

#include <string>

namespace qlcv {

// 0 and the image in `content`, or a chassis status (cv_status.h) and what
// went wrong in `error` (the URL's password left out).
int fetchImage(const std::string& url, std::string& content, std::string& error);

}  // namespace qlcv
