#pragma once
// The window and terminal hosts are modules of the program that it opens only to run them, so
// that a run that needs neither (headless, --export) starts without loading SDL2, chafa and the
// libraries they bring.
#include <filesystem>
#include <string>

namespace host {

struct HostModule {
  const char* file;      // the module's path from the program's folder
  const char* what;      // "the window host", for the reasons given
  const char* prefix;    // of its entry points' names: PREFIX_module_version, PREFIX_...
  const char* library;   // the library it brings, as the loader names it ("libSDL2")
  const char* named;     // and as a person does ("SDL2"), in the reason when it cannot be loaded
  const char* package;   // the Debian package that has it
};

// Opens the module and checks that it is this program's own; nullptr with the reason, in a
// person's words, otherwise. Kept open for the rest of the process.
void* OpenHostModule(const HostModule& module, std::string* why);

// Where the module file lies for the program at self: beside it, when self is the absolute path
// the program was found at; empty otherwise (its own path could not be read), as a relative
// path would name code in whatever directory the program was started from.
std::filesystem::path ModulePathFrom(const std::filesystem::path& self, const char* file);

// The module's entry point PREFIX_name, nullptr when it has none.
void* HostModuleEntry(void* handle, const HostModule& module, const char* name);

}  // namespace host
