#pragma once
// Files the program writes on the host (trace, pictures, dumps, recordings, exports). Each is
// written whole into a new file beside its target (same directory, made with O_EXCL, never
// through a symbolic link) and put in the target's place by a rename only once it is whole and
// flushed: a full disk, a failed write or a run that stops half way leaves the old file as it
// was and no part of a new one. Every write, the flush and the close are checked; the first
// failure is kept and reported.
//
// A name that is not a regular file (a directory, FIFO, device or socket) is refused at once,
// as is a name that is one of the files the run reads (compared by device and inode, so a hard
// link is caught as well). /dev/stdout, /dev/stderr and /dev/fd/N name a descriptor the
// process already holds: those are written directly.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

enum class OutputName {
  Replace,  // made if missing, an existing regular file replaced
  New,      // made afresh; a name that exists, of any kind, is refused with EEXIST
};

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // a file not yet put in place is removed
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // False with a reason in *error, and errno set to the failure (EEXIST: a New name is taken).
  // path as the user gave it.
  bool Open(const std::string& path, OutputName how, std::string* error);
  // name inside the directory open as dir_fd: the directory cannot be swapped for another while
  // its files are made.
  bool OpenIn(int dir_fd, const std::string& name, OutputName how, std::string* error);

  bool IsOpen() const { return fd_ >= 0; }

  // Writes all of data. After the first failure nothing more is written and false is returned.
  bool Write(std::string_view data);
  bool Write(std::span<const uint8_t> data);
  bool Failed() const { return errno_ != 0; }
  // The first failure, as text; empty while there was none.
  std::string FailureText() const;

  // Finish, then Commit.
  bool Close(std::string* error);
  // Flushes the whole file to the disk (fsync, where it replaces a file) and closes it; it is
  // not yet in the target's place. False with the first failure in *error, the file removed.
  bool Finish(std::string* error);
  // Puts a finished file in the target's place. False with the reason, the file removed and the
  // target untouched.
  bool Commit(std::string* error);
  // Removes the file not yet in place; the target stays as it was.
  void Discard();

 private:
  bool OpenTemporary(std::string* error);
  bool PutInPlace();

  int fd_ = -1;
  int errno_ = 0;
  int dir_fd_ = -1;         // the target's directory; -1 for a descriptor written directly
  std::string name_;        // the target, in dir_fd_
  std::string temporary_;   // the new file, in dir_fd_, until it is put in place
  OutputName how_ = OutputName::Replace;
  bool finished_ = false;
};

// Writes data as the whole of a file. False with a reason in *error.
bool WriteOutputFile(const std::string& path, std::string_view data, OutputName how, std::string* error);
bool WriteOutputFile(const std::string& path, std::span<const uint8_t> data, OutputName how, std::string* error);

// Text for a failed open, write or close: strerror's.
std::string OutputErrorText(int error_number);

// Why the file name in the directory open as dir_fd may not be replaced by an output: a
// symbolic link, not a regular file, one of the run's inputs. Empty when it may, or is not there.
std::string ReplaceRefusal(int dir_fd, const std::string& name);
// The same for a path as the user gave it; empty too for the descriptors the process holds.
std::string ReplaceRefusal(const std::string& path);

// The files a run reads (its script, the files the program opens on drive C:), by device and
// inode as the open descriptor has them: no output of the run may be one of them. name is how
// a refusal names the file.
void NoteInputFile(int fd, const std::string& name);
// The run the inputs noted belong to: they are forgotten when the outermost scope ends, so that
// the inode of a file since deleted is not mistaken for another one's.
class InputFilesScope {
 public:
  InputFilesScope();
  ~InputFilesScope();
  InputFilesScope(const InputFilesScope&) = delete;
  InputFilesScope& operator=(const InputFilesScope&) = delete;
};

// For tests: the nth call of OutputFile::Write from now (1: the next) fails with error_number,
// as a full disk would; 0 turns it off. OutputWritesForTesting counts the calls made so far.
void FailOutputWriteForTesting(int nth, int error_number);
int OutputWritesForTesting();

}  // namespace platform
