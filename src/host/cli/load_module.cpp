#include "host/cli/load_module.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace host {

namespace {

// Volatile, so that every read is of what the file holds: the compiler may not take the folder
// the program was built with for granted, since the install writes another over it.
volatile const char kModuleFolderField[sizeof kModuleFolderMarker - 1 + kModuleFolderCapacity] =
    "retroview module folder:" RETROVIEW_MODULE_FOLDER;
static_assert(sizeof("retroview module folder:") == sizeof kModuleFolderMarker, "the marker is the field's start");

std::string OwnerName(uid_t uid) {
  const passwd* entry = ::getpwuid(uid);
  return (entry != nullptr ? std::string("user ") + entry->pw_name + " " : std::string("user ")) + "(uid " +
         std::to_string(uid) + ")";
}

// Why a file or folder with these attributes may not hold code the program runs; empty when it
// may. As the safe-path checks of sudo and OpenSSH: anyone who may change it could plant code.
// named is "it" for the file itself, or "the folder F".
std::string Untrusted(const std::string& named, const struct stat& info) {
  if (info.st_uid != 0 && info.st_uid != ::geteuid()) {
    return named + " belongs to " + OwnerName(info.st_uid) + ", neither root nor the user running retroview";
  }
  const bool shared_but_sticky = S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0 && info.st_uid == 0;
  if ((info.st_mode & S_IWOTH) != 0 && !shared_but_sticky) return named + " may be written by others";
  if ((info.st_mode & S_IWGRP) != 0 && !shared_but_sticky) return named + " may be written by its group";
  return {};
}

// The folders above the file that was opened, found from the descriptor itself: what they are
// called now, links resolved, not what the path said before the open.
std::string UntrustedFolderAbove(int fd) {
  std::error_code ec;
  const std::filesystem::path opened = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
  if (ec || !opened.is_absolute()) return "the path of the opened module cannot be read";
  for (std::filesystem::path folder = opened.parent_path();; folder = folder.parent_path()) {
    const std::string named = "the folder " + folder.string();
    struct stat info{};
    if (::stat(folder.c_str(), &info) != 0) return named + " cannot be read (" + std::strerror(errno) + ")";
    if (std::string why = Untrusted(named, info); !why.empty()) return why;
    if (folder == folder.root_path()) return {};
  }
}

// A reason of the loader's names the module by its descriptor; a person knows it by its path.
std::string InTermsOf(std::string reason, const std::string& fd_path, const std::filesystem::path& path) {
  for (size_t at; (at = reason.find(fd_path)) != std::string::npos;) reason.replace(at, fd_path.size(), path.string());
  return reason;
}

}  // namespace

std::filesystem::path HostModuleFolder() {
  std::string folder;
  for (size_t i = sizeof kModuleFolderMarker - 1; i < sizeof kModuleFolderField && kModuleFolderField[i] != '\0'; ++i) {
    folder += kModuleFolderField[i];
  }
  return folder;
}

int OpenTrustedFile(const std::filesystem::path& path, std::string* why) {
  if (!path.is_absolute()) {
    *why = "it is not an absolute path";
    return -1;
  }
  // Opened first and checked after by its descriptor, so that what was checked is what is used.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *why = std::string("it cannot be opened (") + std::strerror(errno) + ")";
    return -1;
  }
  struct stat info{};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    *why = "it is not a regular file";
  } else {
    *why = Untrusted("it", info);
    if (why->empty()) *why = UntrustedFolderAbove(fd);
  }
  if (why->empty()) return fd;
  ::close(fd);
  return -1;
}

void* HostModuleEntry(void* handle, const HostModule& module, const char* name) {
  return ::dlsym(handle, (std::string(module.prefix) + "_" + name).c_str());
}

void* OpenHostModule(const HostModule& module, std::string* why) {
  const std::filesystem::path path = HostModuleFolder() / module.file;
  std::string untrusted;
  const int fd = OpenTrustedFile(path, &untrusted);
  if (fd < 0) {
    *why = std::string(module.what) + " " + path.string() + " is not loaded: " + untrusted;
    return nullptr;
  }
  // Loaded through the descriptor that was checked, so that no other file can take its place
  // between the check and the load. The descriptor stays open with the module: the loader knows
  // a module by the name it was opened by, and a second module opened by a reused number would
  // be taken for the first. RTLD_NOW: a module that does not fit this program fails here, with
  // the name it misses, instead of at some later call.
  const std::string fd_path = "/proc/self/fd/" + std::to_string(fd);
  void* handle = ::dlopen(fd_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    ::close(fd);
    const char* error = ::dlerror();
    const std::string reason = InTermsOf(error != nullptr ? error : "unknown error", fd_path, path);
    if (reason.find(module.library) != std::string::npos) {
      *why = std::string(module.named) + " cannot be loaded (" + reason + "); " + module.what +
             " needs the Debian package " + module.package;
    } else {
      *why = std::string(module.what) + " " + path.string() + " cannot be loaded (" + reason + ")";
    }
    return nullptr;
  }
  using Version = const char* (*)();
  const auto version = reinterpret_cast<Version>(HostModuleEntry(handle, module, "module_version"));
  if (version == nullptr || std::string(version()) != RETROVIEW_VERSION) {
    *why = std::string(module.what) + " " + path.string() + " is not the one of retroview " RETROVIEW_VERSION;
    // Its descriptor stays open: the loader may keep the module, and with it the name.
    ::dlclose(handle);
    return nullptr;
  }
  return handle;
}

}  // namespace host
