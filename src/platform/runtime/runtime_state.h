#pragma once
// The run time's state: pending I/O result, FileMode, heap, exit chain, standard output.
// The free functions of platform/runtime.h act on the running machine's Runtime.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/runtime.h"
#include "platform/runtime/heap.h"

namespace platform {

class Machine;

// Thrown by Halt and RunError to end the program; RunProgram catches it, runs the exit chain
// and ends with code as the exit status. A run-time error carries the place of the failure.
struct ProgramEnd {
  uint16_t code = 0;
  bool run_error = false;
  uint16_t segment = 0;
  uint16_t offset = 0;
};

// "Runtime error NNN at SSSS:OOOO."
std::string RunErrorReport(const ProgramEnd& end);
// The place a run-time error reports for a source line: the segment from the name of the
// source file (not its directory, so every checkout gives the same report), the offset from
// the line.
ProgramEnd RunErrorAt(uint16_t code, const SourceLocation& where);

class Runtime {
 public:
  static constexpr uint8_t kDefaultFileMode = 2;  // read and write, as the DOS run time starts

  explicit Runtime(Machine& machine);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Reading the pending result returns it and clears it.
  uint16_t TakeIoResult();
  uint16_t PendingIoResult() const { return io_result_; }
  void SetIoResult(uint16_t code) { io_result_ = code; }
  // A failing operation leaves its code, replacing one nobody has read; success (0) leaves
  // the pending result as it was.
  void Fail(uint16_t code) {
    if (code != 0) io_result_ = code;
  }

  uint8_t& FileMode() { return file_mode_; }
  ExitProcedure& ExitProc() { return exit_proc_; }
  Heap& heap() { return *heap_; }

  void SetOutputSink(OutputSink sink) { sink_ = std::move(sink); }
  void Write(std::string_view text);
  // An unfinished last line still reaches the trace when the program ends.
  void FlushLine();

 private:
  void EmitLine();

  Machine& machine_;
  uint16_t io_result_ = 0;
  uint8_t file_mode_ = kDefaultFileMode;
  ExitProcedure exit_proc_ = nullptr;
  std::unique_ptr<Heap> heap_;
  OutputSink sink_;
  std::string line_;
};

}  // namespace platform
