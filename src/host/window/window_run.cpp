#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include <SDL.h>

#include "host/cli/run.h"
#include "host/common/stop_signals.h"
#include "host/window/window_host.h"

// Running the viewer in a window: the window module's entry points, which the program looks up
// by name when it loads the module (host/load_window.cpp). Named apart from the program's own
// WindowAvailable and RunWindow, which would otherwise stand in for these inside the module.
namespace host::window {

namespace {

const char* Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// The video drivers that show a window to a person. SDL 2.26 falls back to its offscreen driver
// when none of them can open its display (a stale DISPLAY after ssh or in tmux): the viewer would
// then run where nobody sees it and no key reaches it. Another driver is used only when
// SDL_VIDEODRIVER names it and so does --host window: the offscreen driver of the tests.
bool ShowsAWindow(const char* driver) {
  for (const char* real : {"x11", "wayland", "kmsdrm"}) {
    if (driver != nullptr && SDL_strcmp(driver, real) == 0) return true;
  }
  return false;
}

// The real drivers whose display the environment names, in SDL's order; KMS/DRM, which needs
// no variable, only for a window asked for by name, as it takes the whole screen of a console.
std::string RealDriversToTry(bool window_named) {
  std::string drivers;
  if (Env("DISPLAY") != nullptr) drivers += "x11,";
  if (Env("WAYLAND_DISPLAY") != nullptr) drivers += "wayland,";
  if (window_named) drivers += "kmsdrm,";
  if (!drivers.empty()) drivers.pop_back();
  return drivers;
}

std::string DisplayNamed() {
  std::string named;
  if (const char* wayland = Env("WAYLAND_DISPLAY")) named = std::string("WAYLAND_DISPLAY=") + wayland;
  if (const char* x11 = Env("DISPLAY")) named += (named.empty() ? "DISPLAY=" : " or DISPLAY=") + std::string(x11);
  return named;
}

// Starts SDL's video on a driver that shows a window (or, for a window named, on any driver
// SDL_VIDEODRIVER names). False with the reason, in a person's words, otherwise.
bool StartVideo(bool window_named, std::string* why) {
  // SDL would turn SIGINT and SIGTERM into a quit event; the host's own handlers end the
  // program with the signal's status instead, like the terminal host.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  const char* driver_named = Env("SDL_VIDEODRIVER");
  if (driver_named == nullptr) {
    const std::string drivers = RealDriversToTry(window_named);
    if (drivers.empty()) {
      *why = "no display is named (DISPLAY and WAYLAND_DISPLAY are not set)";
      return false;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    const std::string named = DisplayNamed();
    if (driver_named != nullptr) {
      *why = std::string("SDL_VIDEODRIVER=") + driver_named + " cannot be started";
    } else if (named.empty()) {
      *why = "no display is named (DISPLAY and WAYLAND_DISPLAY are not set) and no screen takes KMS/DRM";
    } else {
      *why = "the display " + named + " does not answer";
    }
    *why += std::string(" (SDL: ") + SDL_GetError() + ")";
    SDL_Quit();  // what the failed start left, such as its bus connection
    return false;
  }
  if (!window_named && !ShowsAWindow(SDL_GetCurrentVideoDriver())) {
    *why = std::string("SDL's video driver '") + SDL_GetCurrentVideoDriver() + "' shows no window";
    SDL_Quit();
    return false;
  }
  return true;
}

}  // namespace

bool WindowAvailable() {
  std::string why;
  // Left started when it works: the window host comes next, and starting SDL's video (the
  // display connection, the input method, the keyboard tables) again would cost as much again.
  return StartVideo(false, &why);
}

int RunWindow(const Options& options, std::string* no_window) {
  platform::MachineConfig config;
  std::string error;
  if (!MakeMachineConfig(options, HostKind::Window, config, &error)) {
    SDL_Quit();  // a no-op unless WindowAvailable left the video started
    std::fprintf(stderr, "retroview: %s\n", error.c_str());
    return 2;
  }
  // Started already when WindowAvailable chose the window.
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && !StartVideo(true, no_window)) return kNoWindow;
  int status = 0;
  std::string report;
  {
    WindowHost window;
    if (!window.Open(&error)) {
      *no_window = error;
      SDL_Quit();
      return kNoWindow;
    }
    InstallStopSignals();
    try {
      status = RunViewer(config, window, &report);
    } catch (const platform::HostStop& stop) {
      status = stop.status;
    } catch (const std::exception& failure) {
      report = std::string("retroview: ") + failure.what();
      status = 1;
    }
    RemoveStopSignals();
  }
  SDL_Quit();
  if (!report.empty()) std::fprintf(stderr, "%s\n", report.c_str());
  return status;
}

}  // namespace host::window

extern "C" {

// The version of the program the module was built with: the program loads only its own.
const char* retroview_window_module_version() { return RETROVIEW_VERSION; }

bool retroview_window_available() { return host::window::WindowAvailable(); }

int retroview_window_run(const host::Options& options, std::string* no_window) {
  return host::window::RunWindow(options, no_window);
}

}  // extern "C"
