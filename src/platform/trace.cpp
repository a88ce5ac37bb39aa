/*
 * Turns each event into one JSON line and hands it to the output file in a single write. Emit
 * builds the line in memory and passes names and text values through JsonEscape, which adds the
 * surrounding quotes itself. Events that come while no file is open, or after a failed write, are
 * dropped without a sign to the caller.
 */
#include "platform/trace.h"

#include <cinttypes>

namespace platform {

bool Trace::Open(const std::string& path) {
  open_error_.clear();
  return file_.Open(path, OutputName::Replace, &open_error_);
}

bool Trace::Close(std::string* error) { return !file_.IsOpen() || file_.Close(error); }

std::string JsonEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  // Unsigned, so that byte E1h is escaped as 00e1 and not as a sign-extended negative number.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c >= 0x7F) {
          // DOS text is code page 437 bytes, not UTF-8: keep each byte as its own code point.
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

void Trace::Emit(int64_t now_ns, std::string_view event, std::initializer_list<TraceField> fields) {
  if (!file_.IsOpen() || file_.Failed()) return;
  std::string line = "{\"t\":";
  char buf[48];
  // Milliseconds with three decimals: 1234567 ns gives 1 and 234, written 1.234, and what is below
  // a microsecond is cut off.
  std::snprintf(buf, sizeof buf, "%" PRId64 ".%03" PRId64, now_ns / 1'000'000, (now_ns / 1000) % 1000);
  line += buf;
  line += ",\"ev\":";
  line += JsonEscape(event);
  for (const TraceField& f : fields) {
    line += ',';
    line += JsonEscape(f.name);
    line += ':';
    if (const auto* n = std::get_if<int64_t>(&f.value)) {
      line += std::to_string(*n);
    } else {
      line += JsonEscape(std::get<std::string_view>(f.value));
    }
  }
  line += "}\n";
  file_.Write(line);
}

}  // namespace platform
