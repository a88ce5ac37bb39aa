#pragma once
// Files the program writes on the host (trace, pictures, dumps, recordings, exports). Each is
// opened once, never through a symbolic link in its own place, and written only through the
// descriptor that open gave: a link put there by someone else between a check and the write
// would otherwise send the bytes to whatever it points at. Every write, and the close, is
// checked; the first failure is kept and reported.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

enum class OutputName {
  Replace,  // made if missing, an existing file (or device) truncated and written
  New,      // made afresh; a name that exists, of any kind, is refused with EEXIST
};

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // False with a reason in *error, and errno set to the failure (EEXIST: a New name is taken).
  // path as the user gave it. /dev/stdout, /dev/stderr and /dev/fd/N name the descriptor the
  // process already holds (the names are links the system made, not a place to write).
  bool Open(const std::string& path, OutputName how, std::string* error);
  // name inside the directory open as dir_fd: the directory cannot be swapped for another while
  // its files are made.
  bool OpenIn(int dir_fd, const std::string& name, OutputName how, std::string* error);

  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }

  // Writes all of data. After the first failure nothing more is written and false is returned.
  bool Write(std::string_view data);
  bool Write(std::span<const uint8_t> data);
  bool Failed() const { return errno_ != 0; }
  // The first failure, as text; empty while there was none.
  std::string FailureText() const;

  // Closes the file. False with the first write failure, or the close's own, in *error.
  bool Close(std::string* error);

 private:
  void Forget();

  int fd_ = -1;
  int errno_ = 0;
};

// Writes data as the whole of a file. False with a reason in *error.
bool WriteOutputFile(const std::string& path, std::string_view data, OutputName how, std::string* error);

// Text for a failed open, write or close: strerror's, with a symbolic link in place named as such.
std::string OutputErrorText(int error_number);

}  // namespace platform
