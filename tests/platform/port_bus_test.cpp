#include "platform/devices/port_bus.h"

#include <gtest/gtest.h>

#include <string>

#include "support/machine_fixture.h"

namespace {

class PortBusTest : public testing_support::MachineTest {
 protected:
  void SetUp() override {
    config().trace_path = (root().path() / "trace.jsonl").string();
    StartMachine();
  }
  std::string Trace() { return testing_support::ReadFileText(config().trace_path); }
};

// A port no device of the PC answers (a second serial port, the printer port, one above 3FFh,
// where the PC's own devices end) reads as an open bus does, FFh; a program that polls it is
// told of once a way on standard error, and the trace, which tells what the program did, says
// nothing of it.
TEST_F(PortBusTest, AnUnhandledPortReadsFFhAndIsReportedOnceEachWay) {
  struct Case {
    uint16_t port;
    const char* report;
  };
  const Case cases[] = {
      {0x2F8, "retroview: unhandled port read at 2F8h\nretroview: unhandled port write at 2F8h\n"},
      {0x378, "retroview: unhandled port read at 378h\nretroview: unhandled port write at 378h\n"},
      {0x8000, "retroview: unhandled port read at 8000h\nretroview: unhandled port write at 8000h\n"},
  };
  const std::string trace_before = Trace();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.port << "h");
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(machine().ports().In(c.port), 0xFF) << "read " << i + 1;
    for (int i = 0; i < 3; ++i) machine().ports().Out(c.port, static_cast<uint8_t>(i));
    EXPECT_EQ(machine().ports().In(c.port), 0xFF) << "a write leaves nothing to read back";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.report);
  }
  EXPECT_EQ(Trace(), trace_before);
}

// A port a device answers is not reported, and the one beside it still is.
TEST_F(PortBusTest, AHandledPortIsNotReported) {
  testing::internal::CaptureStderr();
  machine().ports().Out(0x43, 0x36);  // the timer's mode register
  machine().ports().In(0x40);
  machine().ports().In(0x44);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "retroview: unhandled port read at 044h\n");
}

}  // namespace
