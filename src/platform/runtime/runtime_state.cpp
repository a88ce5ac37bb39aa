#include "platform/runtime/runtime_state.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/machine.h"

namespace platform {

namespace {

// Heap offsets are reported through 32-bit MemAvail and MaxAvail.
constexpr uint64_t kMaxHeapBytes = 0x7FFFFFF8;

constexpr uint16_t kInvalidPointerOperation = 204;

Runtime& TheRuntime() { return TheMachine().runtime(); }

uint16_t FoldedHash(std::string_view text) {
  uint32_t hash = 2166136261u;  // FNV-1a
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return static_cast<uint16_t>((hash >> 16) ^ (hash & 0xFFFF));
}

}  // namespace

std::string RunErrorReport(const ProgramEnd& end) {
  char text[48];
  std::snprintf(text, sizeof text, "Runtime error %03u at %04X:%04X.", static_cast<unsigned>(end.code),
                static_cast<unsigned>(end.segment), static_cast<unsigned>(end.offset));
  return text;
}

ProgramEnd RunErrorAt(uint16_t code, const SourceLocation& where) {
  std::string_view file = where.file_name();
  const size_t slash = file.find_last_of("/\\");
  if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
  return ProgramEnd{code, true, FoldedHash(file), static_cast<uint16_t>(where.line() & 0xFFFF)};
}

Runtime::Runtime(Machine& machine)
    : machine_(machine),
      heap_(std::make_unique<Heap>(std::min<uint64_t>(uint64_t{machine.Config().heap_kb} * 1024, kMaxHeapBytes))) {}

Runtime::~Runtime() = default;

uint16_t Runtime::TakeIoResult() {
  const uint16_t code = io_result_;
  io_result_ = 0;
  return code;
}

void Runtime::Write(std::string_view text) {
  if (sink_) sink_(text);
  for (const char c : text) {
    if (c == '\n') {
      EmitLine();
    } else {
      line_ += c;
    }
  }
}

void Runtime::EmitLine() {
  std::string_view line = line_;
  // The trace holds the text of the line; DOS line ends are CR LF.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  machine_.Emit("stdout", {{"text", line}});
  line_.clear();
}

void Runtime::FlushLine() {
  if (!line_.empty()) EmitLine();
}

uint16_t IoResult() { return TheRuntime().TakeIoResult(); }

void SetIoResult(uint16_t code) { TheRuntime().SetIoResult(code); }

uint8_t& FileMode() { return TheRuntime().FileMode(); }

ExitProcedure& ExitProc() { return TheRuntime().ExitProc(); }

void Write(std::string_view text) { TheRuntime().Write(text); }

void TraceCount(std::string_view event, std::string_view field, int64_t value) {
  const char* wanted = std::getenv("RETROVIEW_TRACE_COUNTS");
  if (wanted == nullptr || std::string_view(wanted) != "1") return;
  TheMachine().Emit(event, {{field, value}});
}

void WriteLn(std::string_view text) {
  Runtime& runtime = TheRuntime();
  runtime.Write(text);
  runtime.Write("\r\n");
}

void SetStandardOutput(OutputSink sink) { TheRuntime().SetOutputSink(std::move(sink)); }

void TraceNote(std::string_view text) { TheMachine().Emit("note", {{"text", text}}); }

void* GetMem(uint32_t size) {
  // The heap gives no block larger than one segment can hold; a request it cannot meet gives
  // null instead of ending the program.
  if (size == 0 || size > kMaxHeapBlock) return nullptr;
  return TheRuntime().heap().Allocate(size);
}

void FreeMem(void* block, uint32_t size) {
  // A null block is what GetMem gave for nothing, so giving it back is no fault. The block
  // goes back whole with the length it was taken with: a size that differs cannot cut a
  // piece off a separately backed block. A pointer the heap never gave, or gave back already,
  // is the run time's invalid pointer operation instead of a corrupted free list.
  (void)size;
  if (block == nullptr) return;
  if (!TheRuntime().heap().Release(block)) RunError(kInvalidPointerOperation);
}

int32_t MemAvail() { return static_cast<int32_t>(TheRuntime().heap().FreeTotal()); }

int32_t MaxAvail() { return static_cast<int32_t>(TheRuntime().heap().LargestFree()); }

}  // namespace platform
