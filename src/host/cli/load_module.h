#pragma once
// The window and terminal hosts are modules of the program that it opens only to run them, so
// that a run that needs neither (headless, --export) starts without loading SDL2, chafa and the
// libraries they bring.
#include <cstddef>
#include <filesystem>
#include <string>

namespace host {

struct HostModule {
  const char* file;      // the module's file name in the module folder
  const char* what;      // "the window host", for the reasons given
  const char* prefix;    // of its entry points' names: PREFIX_module_version, PREFIX_...
  const char* library;   // the library it brings, as the loader names it ("libSDL2")
  const char* named;     // and as a person does ("SDL2"), in the reason when it cannot be loaded
  const char* package;   // the Debian package that has it
};

// The program holds the folder its modules are loaded from in a field of fixed size that begins
// with this marker: the build tree's own folder as it is built, written over in the installed
// copy with the install prefix's (retroview-set-module-folder, as the install runs).
inline constexpr char kModuleFolderMarker[] = "retroview module folder:";
inline constexpr size_t kModuleFolderCapacity = 4096;  // for the path and its closing NUL

// The folder the modules are loaded from: an absolute path fixed when the program was built or
// installed, never one found from where the program lies or the environment.
std::filesystem::path HostModuleFolder();

// Opens path for reading and checks what was opened: a regular file that it, and every folder
// above it up to /, belong to root or to the user running the program and cannot be written by
// group or others (a folder of root's with the sticky bit, such as /tmp, excepted). The open
// descriptor, or -1 with the reason, naming the path at fault.
int OpenTrustedFile(const std::filesystem::path& path, std::string* why);

// Opens the module and checks that it is this program's own; nullptr with the reason, in a
// person's words, otherwise. Kept open for the rest of the process.
void* OpenHostModule(const HostModule& module, std::string* why);

// The module's entry point PREFIX_name, nullptr when it has none.
void* HostModuleEntry(void* handle, const HostModule& module, const char* name);

}  // namespace host
