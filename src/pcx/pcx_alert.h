#pragma once
// How the picture path signals a problem: a beep, and for errors a return to text mode with
// the message; file errors come from the run time's pending I/O result.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pcx {

enum FileErrorKind : uint8_t {
  OpenFailed = 1,
  CloseFailed = 2,
  ReadFailed = 3,
  IoFailed = 4,  // any other value reads the same
};

inline constexpr size_t kMessageLength = 80;

// 440 Hz for 500 ms.
void Beep();
// Beep, then text mode 3 (which clears the screen); the first 80 characters of the message are
// shown on it.
void ErrorAlert(std::string_view message);
// The alert on the screen now, as written there (code page 437), "" while none is: from the
// ErrorAlert that showed it until the view that showed it ends (DismissAlert).
const std::string& ShownAlert();
void DismissAlert();
// The message for a failure of kind on the file name (up to 255 characters).
std::string FileErrorMessage(FileErrorKind kind, std::string_view name);
// Reads, and so clears, the pending I/O result; when it is set, alerts with the message for
// kind on the current picture's name. True when it alerted.
bool ReportFileError(FileErrorKind kind);

}  // namespace pcx
