// Linux calls the program makes that the browser's C library lacks or gets wrong: random bytes
// come from the browser's generator, a timer slack means nothing where the browser schedules
// the timers, and a descriptor is copied with dup (emscripten's F_DUPFD with node's own files
// gives the lowest number asked for even when it is taken, so that two outputs in one folder
// would share, and close, each other's descriptor); the rest of fcntl is the library's.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstddef>

#include <sys/random.h>

extern "C" {

long __syscall_fcntl64(long fd, long command, ...);

ssize_t getrandom(void* buffer, size_t length, unsigned int) {
  // getentropy gives at most 256 bytes a call.
  auto* bytes = static_cast<unsigned char*>(buffer);
  for (size_t done = 0; done < length; done += 256) {
    const size_t part = length - done < 256 ? length - done : 256;
    if (getentropy(bytes + done, part) != 0) return -1;
  }
  return static_cast<ssize_t>(length);
}

int prctl(int, ...) { return 0; }

// A page runs no other program, so close-on-exec changes nothing.
int fcntl(int fd, int command, ...) {
  if (command == F_DUPFD || command == F_DUPFD_CLOEXEC) return dup(fd);
  va_list arguments;
  va_start(arguments, command);
  const long argument = va_arg(arguments, long);
  va_end(arguments);
  const long result = __syscall_fcntl64(fd, command, argument);
  if (result < 0) {
    errno = static_cast<int>(-result);
    return -1;
  }
  return static_cast<int>(result);
}
}
