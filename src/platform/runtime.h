#pragma once
// The run time of the program: untyped files with the pending I/O result, the heap, program
// end with run-time errors and the exit-procedure chain, and the standard output.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <version>
#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace platform {

#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
// clang before 15 lacks the builtin that the standard library's source_location is made of,
// and the fuzz build uses that clang; its older builtins give the two facts a run-time error
// report needs (the source file and the line).
class SourceLocation {
 public:
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          uint_least32_t line = __builtin_LINE()) noexcept {
    SourceLocation where;
    where.file_ = file;
    where.line_ = line;
    return where;
  }
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr uint_least32_t line() const noexcept { return line_; }

 private:
  const char* file_ = "";
  uint_least32_t line_ = 0;
};
#endif

class Machine;

// An untyped file variable, positions and counts in records of RecordSize bytes.
struct FileVar {
  std::string name;
  uint16_t handle = 0;
  uint16_t record_size = 128;
  bool open = false;
};

// Access mode used by Reset: 2 (read and write) unless the program changes it.
uint8_t& FileMode();

void Assign(FileVar& file, std::string_view name);
void Reset(FileVar& file, uint16_t record_size = 128);
// Without a count a short read leaves the pending result 100.
void BlockRead(FileVar& file, void* buffer, uint16_t count);
void BlockRead(FileVar& file, void* buffer, uint16_t count, uint16_t& records_read);
void Seek(FileVar& file, int32_t record);
int32_t FilePos(FileVar& file);
int32_t FileSize(FileVar& file);
void Close(FileVar& file);

// The program-wide pending I/O result: every failing operation leaves its code, a later one
// replaces an earlier unread one, and reading it returns the code and clears it.
uint16_t IoResult();
void SetIoResult(uint16_t code);

// Heap. A request that cannot be met gives null (so do 0 and sizes over 65528 bytes). FreeMem
// gives a block back whole; null is ignored, and a pointer the heap did not give out (or got
// back already) is run-time error 204.
inline constexpr uint32_t kMaxHeapBlock = 65528;
void* GetMem(uint32_t size);
void FreeMem(void* block, uint32_t size);
int32_t MemAvail();
int32_t MaxAvail();

// Program end. RunError writes "Runtime error NNN at SSSS:OOOO." after the exit chain has run
// and ends with the code as exit status; the place is derived from the calling source line.
[[noreturn]] void RunError(uint16_t code, SourceLocation where = SourceLocation::current());
[[noreturn]] void Halt(uint16_t code);
// With I/O checking on: a pending I/O result is a run-time error with its code.
void CheckIo(SourceLocation where = SourceLocation::current());

// The exit-procedure chain: an installer keeps the procedure it finds here and puts it back
// when its own runs; the run time calls them newest first at every end.
using ExitProcedure = void (*)();
ExitProcedure& ExitProc();

// The program's standard output. The text-window toolkit routes it to the text screen by
// installing a sink; without one, output reaches only the trace (one "stdout" event for every
// completed line). WriteLn ends the line with CR LF, as DOS output does; the sink gets the
// text exactly as written.
void Write(std::string_view text);
void WriteLn(std::string_view text = {});
using OutputSink = std::function<void(std::string_view)>;
void SetStandardOutput(OutputSink sink);  // an empty sink removes it
// A line for whoever reads the trace (a "note" event) and for nobody on the screen: what a DOS
// program would have written to a log of its own.
void TraceNote(std::string_view text);

// A count the program keeps, put in the trace as an event of its own ({"ev": event, field:
// value}) for those who read it, such as a benchmark counting the frames played; it changes
// nothing the program does or shows. Written only while RETROVIEW_TRACE_COUNTS=1 is in the
// environment, so that a trace is the same, line for line, as one of a build that kept no count.
void TraceCount(std::string_view event, std::string_view field, int64_t value);

// Waits ms milliseconds of machine time, the host kept running meanwhile.
void DelayMs(uint32_t ms);

// Runs the program's main routine on the machine and returns the process exit status: 0 after
// an orderly end, the code after Halt or a run-time error, the host's status after HostStop.
// The exit chain runs in every case. A run-time error report is also returned in *report.
int RunProgram(Machine& machine, void (*main_routine)(), std::string* report = nullptr);

}  // namespace platform
