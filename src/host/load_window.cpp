// The window host is a module that the program opens only when it is to show a window, so that
// the headless and terminal hosts start without loading SDL2 and the libraries SDL2 brings.
#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "host/run.h"

namespace host {

namespace {

struct WindowModule {
  bool (*available)() = nullptr;
  int (*run)(const Options&, std::string*) = nullptr;
};

bool Named(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

// Beside the program as it is installed (PREFIX/lib/retroview from PREFIX/bin), and as it lies in
// the build tree. Found from the program's own path, never from the environment or the current
// directory: the module is code the program runs.
std::filesystem::path ModulePath() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (self.parent_path() / RETROVIEW_WINDOW_MODULE).lexically_normal();
}

bool LoadModule(WindowModule& module, std::string* why) {
#ifndef RETROVIEW_SDL2_VERSION
  *why = "this retroview was built without SDL2";
  return false;
#else
  const std::filesystem::path path = ModulePath();
  // RTLD_NOW: a module that does not fit this program fails here, with the name it misses,
  // instead of at some later call.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* error = ::dlerror();
    const std::string reason = error != nullptr ? error : "unknown error";
    if (reason.find("libSDL2") != std::string::npos) {
      *why = "SDL2 cannot be loaded (" + reason + "); the window needs the Debian package libsdl2-2.0-0";
    } else {
      *why = "the window host " + path.string() + " cannot be loaded (" + reason + ")";
    }
    return false;
  }
  using Version = const char* (*)();
  const auto version = reinterpret_cast<Version>(::dlsym(handle, "retroview_window_module_version"));
  module.available = reinterpret_cast<bool (*)()>(::dlsym(handle, "retroview_window_available"));
  module.run = reinterpret_cast<int (*)(const Options&, std::string*)>(::dlsym(handle, "retroview_window_run"));
  if (version == nullptr || module.available == nullptr || module.run == nullptr ||
      std::string(version()) != RETROVIEW_VERSION) {
    *why = "the window host " + path.string() + " is not the one of retroview " RETROVIEW_VERSION;
    ::dlclose(handle);
    return false;
  }
  // Kept open for the rest of the process: the window's code runs until the program ends.
  return true;
#endif
}

// Loaded once, on first use; the same answer afterwards.
const WindowModule* TheWindowModule(std::string* why) {
  static std::string failure;
  static const WindowModule* loaded = [] {
    static WindowModule module;
    return LoadModule(module, &failure) ? &module : nullptr;
  }();
  if (loaded == nullptr && why != nullptr) *why = failure;
  return loaded;
}

}  // namespace

bool WindowAvailable() {
  // With no display named there is no window to open (the module's own check says the same):
  // the terminal host then starts without SDL2 ever being loaded.
  if (!Named("DISPLAY") && !Named("WAYLAND_DISPLAY") && !Named("SDL_VIDEODRIVER")) return false;
  const WindowModule* module = TheWindowModule(nullptr);
  return module != nullptr && module->available();
}

int RunWindow(const Options& options, std::string* no_window) {
  const WindowModule* module = TheWindowModule(no_window);
  if (module == nullptr) return kNoWindow;
  return module->run(options, no_window);
}

}  // namespace host
