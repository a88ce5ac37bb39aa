#include "host/cli/refusal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/common/file_suffix.h"
#include "host/outputs/flc_size.h"
#include "platform/display.h"
#include "platform/render/cp437.h"
#include "viewer/viewer.h"

namespace host {

namespace {

constexpr uint64_t kFliHeaderSize = 128;
constexpr uint64_t kFrameHeaderSize = 16;
constexpr uint64_t kPcxHeaderSize = 128;
constexpr uint64_t kTrailerSize = 769;  // a marker byte and 256 colours of three bytes
constexpr uint8_t kPcxVersionTrailer = 5;
constexpr int kReadError = 100;

// A host file read by position, never past its end; a FIFO or a device is not read at all.
class FileBytes {
 public:
  explicit FileBytes(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) {
      error_ = errno;
      return;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
      error_ = errno;
    } else if (!S_ISREG(st.st_mode)) {
      error_ = EINVAL;
    } else {
      size_ = static_cast<uint64_t>(st.st_size);
    }
  }
  ~FileBytes() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;

  int Error() const { return error_; }
  uint64_t Size() const { return size_; }
  // All count bytes from offset on, or false.
  bool Read(uint64_t offset, uint8_t* out, size_t count) const {
    if (error_ != 0 || offset > size_ || count > size_ - offset) return false;
    size_t got = 0;
    while (got < count) {
      const ssize_t n = ::pread(fd_, out + got, count - got, static_cast<off_t>(offset + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      got += static_cast<size_t>(n);
    }
    return true;
  }

 private:
  int fd_ = -1;
  int error_ = 0;
  uint64_t size_ = 0;
};

uint16_t Word(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

uint32_t Dword(const uint8_t* at) { return uint32_t{Word(at)} | uint32_t{Word(at + 2)} << 16; }

std::string Hex4(uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", unsigned{value});
  return text;
}

std::string Lowered(std::string text) {
  if (text.size() > 1 && std::islower(static_cast<unsigned char>(text[1]))) {
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  }
  return text;
}

std::string CannotRead(int error) {
  if (error == EINVAL) return "it is not a regular file";
  return "it cannot be read: " + Lowered(std::strerror(error));
}

std::string EndsAt(uint64_t size) { return "the file ends at byte " + std::to_string(size); }

// Why a file the viewer shows as a picture came up short, when a 256-colour picture is shorter
// than its palette trailer: the look for the trailer's marker then reads before the start.
std::string PictureShortfall(const std::string& path) {
  const FileBytes file(path);
  uint8_t header[kPcxHeaderSize];
  if (!file.Read(0, header, sizeof header)) return {};
  const bool colours256 = header[65] == 1 && header[3] == 8 && header[1] == kPcxVersionTrailer;
  if (!colours256 || file.Size() >= kTrailerSize) return {};
  return EndsAt(file.Size()) + ", too short for the " + std::to_string(kTrailerSize) +
         "-byte colour palette at the end of a 256-colour picture";
}

// An alert as the program wrote it, in code page 437, as a person reads it on the screen: its
// text without the blanks around it.
std::string AlertText(std::string_view written) {
  const auto blank = [](char c) { return c == ' ' || c == '\0'; };
  while (!written.empty() && blank(written.front())) written.remove_prefix(1);
  while (!written.empty() && blank(written.back())) written.remove_suffix(1);
  std::string text;
  for (const char c : written) platform::AppendCp437AsUtf8(text, static_cast<uint8_t>(c));
  return text;
}

// An alert's message as part of a sentence, with what the host finds behind a file error.
std::string AlertCause(const std::string& alert, const std::string& path) {
  std::string said = Lowered(alert);
  if (!said.empty() && said.back() == '.') said.pop_back();
  if (alert.rfind("Can't open file", 0) == 0) {
    const FileBytes file(path);
    if (file.Error() != 0) said += ": " + CannotRead(file.Error());
  }
  return said;
}

bool PlaysAnimations(platform::DisplayClass display) {
  return display == platform::DisplayClass::Vga || display == platform::DisplayClass::Mcga ||
         display == platform::DisplayClass::Pga;
}

std::string RunErrorMeaning(int code) {
  switch (code) {
    case kReadError:
      return "a read came up short of what the file should hold";
    case 2:
      return "file not found";
    case 5:
      return "access denied";
    case 6:
      return "invalid file handle";
    case 103:
      return "file not open";
    case 204:
      return "invalid pointer operation";
    default:
      return "DOS error " + std::to_string(code);
  }
}

}  // namespace

std::string AnimationRefusal(const std::string& path) {
  const FileBytes file(path);
  if (file.Error() != 0) return CannotRead(file.Error());
  if (file.Size() == 0) return "the file is empty";
  uint8_t header[kFliHeaderSize];
  if (!file.Read(0, header, sizeof header)) {
    return EndsAt(file.Size()) + ", inside its " + std::to_string(kFliHeaderSize) + "-byte header";
  }
  const uint16_t magic = Word(header + 4);
  // An FLC under an .FLI name plays through the FLC player.
  if (magic == kFliMagic || magic == kFlcMagic) return {};
  return "not an FLI animation: the header's magic number is " + Hex4(magic);
}

std::string AnimationShortfall(const std::string& path) {
  const FileBytes file(path);
  uint8_t header[kFliHeaderSize];
  if (!file.Read(0, header, sizeof header)) {
    return file.Error() != 0 ? std::string()
                             : EndsAt(file.Size()) + ", inside its " + std::to_string(kFliHeaderSize) + "-byte header";
  }
  const uint32_t frames = uint32_t{Word(header + 6)} + 1;  // the ring frame after the counted ones
  uint64_t at = kFliHeaderSize;
  for (uint32_t k = 1; k <= frames; ++k) {
    if (at >= file.Size()) {
      return EndsAt(file.Size()) + ", where frame " + std::to_string(k) + " should begin (its header counts " +
             std::to_string(frames - 1) + " and a ring frame)";
    }
    uint8_t frame[kFrameHeaderSize];
    if (!file.Read(at, frame, sizeof frame)) {
      return EndsAt(file.Size()) + ", inside the header of frame " + std::to_string(k);
    }
    // A frame size below its own header's counts as the header alone, as the player takes it.
    const uint64_t end = at + std::max<uint64_t>(Dword(frame), kFrameHeaderSize);
    if (end > file.Size()) return EndsAt(file.Size()) + ", inside frame " + std::to_string(k);
    at = end;
  }
  return {};
}

std::string ViewRefusal(platform::HostView machine, const std::string& path) {
  const platform::Display display = machine.Screen();
  // An .FLC or .CEL name goes the animation's way when the file is of the FLI family.
  const bool flc_named = EndsWithIgnoringCase(path, ".flc") || EndsWithIgnoringCase(path, ".cel");
  if (EndsWithIgnoringCase(path, ".fli") || (flc_named && (ReadAnimationMagic(path) & 0xFF00) == 0xAF00)) {
    if (!PlaysAnimations(display.Class())) {
      return "the viewer plays animations only on an MCGA, VGA or PGA display, not on --display " +
             std::string(platform::DisplayClassName(display.Class()));
    }
    // An FLC the display has no mode for, or one of another kind of the family, is refused
    // with an alert; other refusals are quiet.
    if (const std::string alert = AlertText(viewer::PictureAlert()); !alert.empty()) {
      if (alert == "Mode not supported") {
        return "the viewer refused it: mode not supported: --display " +
               std::string(platform::DisplayClassName(display.Class())) +
               " has no VESA mode, which an FLC larger than 320 x 200 plays in";
      }
      std::string cause = alert;
      if (!cause.empty() && cause[0] >= 'A' && cause[0] <= 'Z') cause[0] = static_cast<char>(cause[0] - 'A' + 'a');
      return "the viewer refused it: " + cause;
    }
    const std::string why = AnimationRefusal(path);
    return why.empty() ? std::string("the viewer passed over it") : why;
  }
  if (display.Class() == platform::DisplayClass::Mono) return "the viewer shows no picture on a monochrome display";
  const std::string alert = AlertText(viewer::PictureAlert());
  if (alert.empty()) {
    return "the viewer shows this name as a picture and refused it: a picture's name ends in .PCX or in a mode "
           "number (.P6, .P13, .P14, .P16, .P18, .P19, .P40 to .P43)";
  }
  if (alert.rfind("Error closing file", 0) == 0) {
    if (const std::string shortfall = PictureShortfall(path); !shortfall.empty()) {
      return "the viewer drew it and then reported \"" + alert + "\": " + shortfall;
    }
  }
  std::string cause = AlertCause(alert, path);
  if (alert == "Mode not supported") {
    cause += ": --display " + std::string(platform::DisplayClassName(display.Class())) +
             " has no video mode for this picture";
  }
  return "the viewer shows this name as a picture and refused it: " + cause;
}

std::string HaltLine(int code, const std::vector<std::string>& open_files) {
  std::string line = "retroview: the program stopped with run-time error " + std::to_string(code);
  if (open_files.empty()) return line + ": " + RunErrorMeaning(code);
  const std::string& file = open_files.back();
  line += " while reading '" + file + "': ";
  if (code == kReadError) {
    if (const std::string shortfall = AnimationShortfall(file); !shortfall.empty()) return line + shortfall;
  }
  return line + RunErrorMeaning(code);
}

}  // namespace host
