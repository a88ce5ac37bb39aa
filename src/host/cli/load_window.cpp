// The window host, opened only when the program is to show a window.
#include <cstdlib>
#include <string>

#include "host/cli/load_module.h"
#include "host/cli/run.h"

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

bool LoadModule(WindowModule& module, std::string* why) {
#ifndef RETROVIEW_SDL2_VERSION
  *why = "this retroview was built without SDL2";
  return false;
#else
  constexpr HostModule kWindow{RETROVIEW_WINDOW_MODULE, "the window host", "retroview_window", "libSDL2", "SDL2",
                               "libsdl2-2.0-0"};
  void* handle = OpenHostModule(kWindow, why);
  if (handle == nullptr) return false;
  module.available = reinterpret_cast<bool (*)()>(HostModuleEntry(handle, kWindow, "available"));
  module.run = reinterpret_cast<int (*)(const Options&, std::string*)>(HostModuleEntry(handle, kWindow, "run"));
  if (module.available == nullptr || module.run == nullptr) {
    *why = "the window host has no entry points";
    return false;
  }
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
