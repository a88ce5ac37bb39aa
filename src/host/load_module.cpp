#include "host/load_module.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace host {

// Beside the program as it is installed (PREFIX/lib/retroview from PREFIX/bin), and as it lies in
// the build tree. Found from the program's own path, never from the environment or the current
// directory: the module is code the program runs.
std::filesystem::path ModulePathFrom(const std::filesystem::path& self, const char* file) {
  if (!self.is_absolute()) return {};
  return (self.parent_path() / file).lexically_normal();
}

void* HostModuleEntry(void* handle, const HostModule& module, const char* name) {
  return ::dlsym(handle, (std::string(module.prefix) + "_" + name).c_str());
}

void* OpenHostModule(const HostModule& module, std::string* why) {
  std::error_code ec;
  const std::filesystem::path path = ModulePathFrom(std::filesystem::read_symlink("/proc/self/exe", ec), module.file);
  if (path.empty()) {
    *why = std::string(module.what) + " cannot be found: the program's own path is unknown" +
           (ec ? " (" + ec.message() + ")" : std::string());
    return nullptr;
  }
  // RTLD_NOW: a module that does not fit this program fails here, with the name it misses,
  // instead of at some later call.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* error = ::dlerror();
    const std::string reason = error != nullptr ? error : "unknown error";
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
    ::dlclose(handle);
    return nullptr;
  }
  return handle;
}

}  // namespace host
