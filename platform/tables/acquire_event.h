#pragma once
// The numbered events through which the acquisition engines (qlpki_cli's
// platform/zpkfetch and gkptool's download manager) report a run to their
// callbacks, as onProgress(event, text, value). "Report" is the pass that
// only lists what is present (gkptool: the collect pass); the value is 0
// except for kError. Callbacks ignore numbers they do not know.

namespace AcquireEvent {

// A machine type and platform start; text "MT:platform".
inline constexpr int kPlatformStart = 3;
inline constexpr int kReportPlatformStart = 6;
// The platform's catalogue was read; text "MT:platform:packages".
inline constexpr int kCatalogueRead = 4;
inline constexpr int kReportCatalogueRead = 7;

// A file of a package, text "id:file": about to be compared; present with the
// right hash; missing or different, so its download starts; downloaded.
inline constexpr int kFileCompare = 0;
inline constexpr int kFilePresent = 2;
inline constexpr int kFileMissing = 13;
inline constexpr int kFileDownloaded = 1;
// The report pass: a file is present; a file is missing or differs.
inline constexpr int kReportFilePresent = 8;
inline constexpr int kReportFileMissing = 9;

// A file transfer (qlpki_cli only): starts, text "id:file:KB"; progress, at
// most 4 a second, text "id:file:KB done:KB whole"; complete and checked,
// text "".
inline constexpr int kTransferStart = 20;
inline constexpr int kTransferProgress = 21;
inline constexpr int kTransferEnd = 22;

// A notice of a catalogue, text and "\r\n" (qlpki_cli only).
inline constexpr int kNotice = 16;
// A package hosted elsewhere (needs restricted access); text "id;URL".
inline constexpr int kHostedElsewhere = 17;
// An error: its text, and its result code as the value.
inline constexpr int kError = 5;
// The download pass ends; the report pass ends. Text "".
inline constexpr int kDownloadEnd = 14;
inline constexpr int kReportEnd = 15;

}  // namespace AcquireEvent
