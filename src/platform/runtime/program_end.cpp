// Program end: Halt, run-time errors, the exit-procedure chain and the exit status.
#include <exception>

#include "platform/host.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "platform/runtime/runtime_state.h"

namespace platform {

namespace {

// An exit procedure that installs itself again every time would keep the chain going for
// ever; after this many the program ends regardless.
constexpr int kMaxExitProcedures = 256;

// How the program ended, as the exit procedures may still change it.
struct Ending {
  int status = 0;
  bool run_error = false;
  ProgramEnd error;
};

// DOS hands the exit code on as one byte.
int StatusOf(uint16_t code) { return code & 0xFF; }

Ending EndingOf(const ProgramEnd& end) { return Ending{StatusOf(end.code), end.run_error, end}; }

// Newest first: each procedure takes ExitProc, the run time sets it to null and calls it,
// and the procedure puts back the one it found when it was installed. A Halt or run-time
// error inside an exit procedure sets the ending afresh, as it sets ExitCode and ErrorAddr in
// the DOS run time, and the chain goes on with the rest; nothing thrown in there escapes.
void RunExitChain(Runtime& runtime, Ending& ending) {
  for (int called = 0; called < kMaxExitProcedures; ++called) {
    const ExitProcedure procedure = runtime.ExitProc();
    if (procedure == nullptr) return;
    runtime.ExitProc() = nullptr;
    try {
      procedure();
    } catch (const ProgramEnd& end) {
      ending = EndingOf(end);
    } catch (const HostStop& stop) {
      ending = Ending{stop.status, false, {}};
    } catch (...) {
      // A procedure that fails in some other way still lets the others run.
    }
  }
  runtime.ExitProc() = nullptr;
}

}  // namespace

[[noreturn]] void RunError(uint16_t code, SourceLocation where) { throw RunErrorAt(code, where); }

[[noreturn]] void Halt(uint16_t code) { throw ProgramEnd{code, false, 0, 0}; }

void CheckIo(SourceLocation where) {
  if (const uint16_t code = TheMachine().runtime().TakeIoResult()) RunError(code, where);
}

void DelayMs(uint32_t ms) { TheMachine().DelayMs(ms); }

int RunProgram(Machine& machine, void (*main_routine)(), std::string* report) {
  Runtime& runtime = machine.runtime();
  Ending ending;
  std::exception_ptr foreign;
  try {
    main_routine();
  } catch (const ProgramEnd& end) {
    ending = EndingOf(end);
  } catch (const HostStop& stop) {
    ending.status = stop.status;
  } catch (...) {
    // Not a way for the program to end: the clean-up still runs, then it goes on up.
    foreign = std::current_exception();
  }
  RunExitChain(runtime, ending);
  if (foreign) std::rethrow_exception(foreign);

  std::string text;
  if (ending.run_error) {
    // The report comes after the exit procedures, as the run time's own last handler writes
    // it, so it lands on whatever screen they left.
    text = RunErrorReport(ending.error);
    runtime.Write(text);
    runtime.Write("\r\n");
    machine.Emit("halt", {{"code", unsigned{ending.error.code}}, {"report", text}});
  }
  runtime.FlushLine();
  machine.Emit("exit", {{"status", ending.status}});
  if (report != nullptr) *report = text;
  return ending.status;
}

}  // namespace platform
