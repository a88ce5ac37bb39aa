/*
 * Turns a failed file operation into a tone and one centred line on a cleared text screen. The
 * pending I/O result decides whether anything is reported, and the text written is also kept in
 * Pcx.Display.Alert until it is cleared.
 */
#include "pcx/pcx_alert.h"

#include <algorithm>

#include "pcx/pcx_header.h"
#include "pcx/pcx_state.h"
#include "platform/runtime.h"
#include "toolkit/crt.h"

namespace pcx {

namespace {

constexpr uint16_t kBeepHz = 440;
constexpr uint16_t kBeepMs = 500;
constexpr uint8_t kTextMode = 3;
constexpr size_t kComposedLength = 255;
// Bright white on red, in the middle of the screen: the text-mode set has just cleared it, and
// the wait that follows leaves the user looking at an otherwise empty screen.
constexpr uint8_t kAlertAttr = 0x4F;
constexpr uint8_t kAlertRow = 13;

void ShowAlertMessage(std::string_view message) {
  if (message.empty()) return;
  const uint8_t columns = std::max<uint8_t>(toolkit::ScreenColumns(), 1);
  const size_t shown = std::min<size_t>(message.size(), columns);
  // shown never exceeds columns, so the unsigned subtraction cannot wrap. On 80 columns, 35
  // characters start at column 23, with 22 blanks before and 23 after.
  const auto column = static_cast<uint8_t>((columns - shown) / 2 + 1);
  toolkit::FastWrite(message.substr(0, shown), kAlertRow, column, kAlertAttr);
  Pcx.Display.Alert = std::string(message.substr(0, shown));
}

}  // namespace

void Beep() {
  toolkit::Sound(kBeepHz);
  toolkit::Delay(kBeepMs);
  toolkit::NoSound();
}

void ErrorAlert(std::string_view message) {
  message = message.substr(0, kMessageLength);
  Beep();
  toolkit::TextMode(kTextMode);
  ShowAlertMessage(message);
}

const std::string& ShownAlert() { return Pcx.Display.Alert; }

void DismissAlert() { Pcx.Display.Alert.clear(); }

std::string FileErrorMessage(FileErrorKind kind, std::string_view name) {
  std::string message;
  switch (kind) {
    case OpenFailed:
      message = "Can't open file - " + std::string(name);
      break;
    case CloseFailed:
      // ErrorAlert keeps 80 characters, so this message appears whole for names up to 40.
      message = "Error closing file - " + std::string(name) + " - disk may be full";
      break;
    case ReadFailed:
      message = "Error reading file - " + std::string(name);
      break;
    default:
      message = "Error doing file I/O - " + std::string(name);
      break;
  }
  if (message.size() > kComposedLength) message.resize(kComposedLength);
  return message;
}

// Pcx.Display.FileName must be set first, as the message takes the name from there. A second call
// for the same failure finds the result cleared and returns false.
bool ReportFileError(FileErrorKind kind) {
  if (platform::IoResult() == 0) return false;
  ErrorAlert(FileErrorMessage(kind, Pcx.Display.FileName));
  return true;
}

}  // namespace pcx
