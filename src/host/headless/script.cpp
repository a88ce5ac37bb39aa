/*
 * Turns script text into a list of checked commands, or into one message that names the place of
 * the first error. LoadScript reads a file within the size limit and hands its text to
 * ParseScript, which cuts it into lines and gives each command line to a new LineParser. The
 * parser picks a method by the first word, and that method fills in the command or a reason. Key
 * names go through KeyFromName, which can also be called from outside. Parsing works on views into
 * the text, but finished commands own their strings.
 */
#include "host/headless/script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "host/common/us_keyboard.h"
#include "platform/output_file.h"

namespace host {

namespace {

// The high byte of key is the scan code and the low byte the ASCII code: Enter is 1Ch with 0Dh.
// Keys without a character, such as Up, have 0 in the low byte.
struct NamedKey {
  std::string_view name;
  uint16_t key;
};

constexpr NamedKey kNamedKeys[] = {
    {"Up", 0x4800},    {"Down", 0x5000}, {"Left", 0x4B00},  {"Right", 0x4D00},     {"PgUp", 0x4900},
    {"PgDn", 0x5100},  {"Home", 0x4700}, {"End", 0x4F00},   {"Enter", 0x1C0D},     {"Esc", 0x011B},
    {"Space", 0x3920}, {"Tab", 0x0F09},  {"F1", 0x3B00},    {"Backspace", 0x0E08}, {"F2", 0x3C00},
    {"F3", 0x3D00},    {"F4", 0x3E00},   {"F5", 0x3F00},    {"F6", 0x4000},        {"F7", 0x4100},
    {"F8", 0x4200},    {"F9", 0x4300},   {"F10", 0x4400},
};

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The casts matter: tolower is undefined for a negative char, which a byte above 7Fh can be.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// The whole text must be the number: "12x", a leading blank or plus sign, and a value too large
// for T are all refused. After a false return out may still have changed, as "12x" stores 12
// first.
template <typename T>
bool ParseNumber(std::string_view text, T& out, int base = 10) {
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, base);
  return ec == std::errc() && end == text.data() + text.size();
}

bool ParseHexKey(std::string_view text, uint16_t& key) {
  // Exactly six characters, so four digits follow the prefix and the value fits in 16 bits.
  if (text.size() != 6 || (text.substr(0, 2) != "0x" && text.substr(0, 2) != "0X")) return false;
  return ParseNumber(text.substr(2), key, 16);
}

bool ParseMs(std::string_view text, int64_t& ms) {
  // A minus sign parses for a signed type, so the lower bound has to be tested too.
  return ParseNumber(text, ms) && ms >= 0 && ms <= kMaxScriptMs;
}

// "13", "13h" or "0x13"; a VESA mode "101", "101h" or "0x101".
bool ParseMode(std::string_view text, uint16_t& mode) {
  if (text.size() > 2 && (text.substr(0, 2) == "0x" || text.substr(0, 2) == "0X")) {
    text.remove_prefix(2);
  } else if (!text.empty() && (text.back() == 'h' || text.back() == 'H')) {
    text.remove_suffix(1);
  }
  // With both a prefix and a suffix, "0x13h" keeps its h and fails here; a lone "h" is left empty
  // and fails as well.
  return text.size() <= 3 && ParseNumber(text, mode, 16);
}

// A word of the script in quotes for a message; a long one is cut, so that a message never
// repeats a line of any length.
std::string Quoted(std::string_view word) {
  constexpr size_t kShown = 40;
  if (word.size() <= kShown) return "'" + std::string(word) + "'";
  return "'" + std::string(word.substr(0, kShown)) + "...'";
}

std::string_view Trim(std::string_view text) {
  // The carriage return is among the blanks so that lines ending in CR LF parse like those ending
  // in LF.
  const char* blanks = " \t\r";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

// Splits off the first word; the rest, trimmed, stays in *rest.
std::string_view FirstWord(std::string_view text, std::string_view* rest) {
  // Expects text without leading blanks; otherwise the first word would be empty.
  const size_t end = text.find_first_of(" \t");
  if (end == std::string_view::npos) {
    *rest = {};
    return text;
  }
  *rest = Trim(text.substr(end));
  return text.substr(0, end);
}

std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  while (!text.empty()) {
    std::string_view rest;
    words.push_back(FirstWord(text, &rest));
    text = rest;
  }
  return words;
}

// One line's command, or a reason why it is not one.
class LineParser {
 public:
  // args_ points into the script's text, which must outlive the parser. The line number is set
  // first so that each command carries it.
  LineParser(int line, std::string_view args) : args_(args) { command_.line = line; }

  // Command words must match in lower case, unlike key names. Commands that take a path ignore the
  // split words and use args_ whole.
  bool Parse(std::string_view word, std::string& reason) {
    const std::vector<std::string_view> words = Words(args_);
    if (word == "key") return ParseKey(words, reason);
    if (word == "wait") return ParseWait(words, reason);
    if (word == "until-mode") return ParseUntilMode(words, reason);
    if (word == "until-idle") return ParseUntilIdle(words, reason);
    if (word == "shot") return ParsePath(ScriptOp::Shot, "shot needs a file name", reason);
    if (word == "text") return ParsePath(ScriptOp::Text, "text needs a file name", reason);
    if (word == "state") return ParsePath(ScriptOp::State, "state needs a file name", reason);
    if (word == "record") return ParseRecord(reason);
    reason = "unknown command " + Quoted(word);
    return false;
  }

  const ScriptCommand& command() const { return command_; }

 private:
  bool ParseKey(const std::vector<std::string_view>& words, std::string& reason) {
    command_.op = ScriptOp::Key;
    if (words.empty()) return Fail("key needs a key name", reason);
    if (words.size() > 2) return Fail("too many arguments", reason);
    if (!KeyFromName(words[0], command_.key)) return Fail("unknown key " + Quoted(words[0]), reason);
    if (words.size() == 2) {
      const std::string_view times = words[1];
      // "x3" gives 3. A lone "x" is too short, and zero is refused by the range test below.
      if (times.size() < 2 || (times[0] != 'x' && times[0] != 'X') || !ParseNumber(times.substr(1), command_.repeat) ||
          command_.repeat < 1 || command_.repeat > kMaxKeyRepeat) {
        return Fail(Quoted(times) + " is not a repeat count xN with N from 1 to 10000", reason);
      }
    }
    return true;
  }

  bool ParseWait(const std::vector<std::string_view>& words, std::string& reason) {
    command_.op = ScriptOp::Wait;
    if (words.empty()) return Fail("wait needs a time in milliseconds", reason);
    if (words.size() > 1) return Fail("too many arguments", reason);
    return ParseTime(words[0], reason);
  }

  bool ParseUntilMode(const std::vector<std::string_view>& words, std::string& reason) {
    command_.op = ScriptOp::UntilMode;
    // Set before the arguments are read, so that a time given as the second word replaces it.
    command_.ms = kDefaultUntilMs;
    if (words.empty()) return Fail("until-mode needs a video mode in hex", reason);
    if (words.size() > 2) return Fail("too many arguments", reason);
    if (!ParseMode(words[0], command_.mode)) {
      return Fail(Quoted(words[0]) + " is not a video mode in hex", reason);
    }
    return words.size() == 1 || ParseTime(words[1], reason);
  }

  bool ParseUntilIdle(const std::vector<std::string_view>& words, std::string& reason) {
    command_.op = ScriptOp::UntilIdle;
    command_.ms = kDefaultUntilMs;
    if (words.size() > 1) return Fail("too many arguments", reason);
    if (words.empty()) return true;
    if (!ParseTime(words[0], reason)) return false;
    // With a window of 200 ms, "until-idle 150" is an error here instead of a wait bound to time
    // out.
    if (command_.ms >= kIdleWindowMs) return true;
    return Fail("until-idle " + std::to_string(command_.ms) + " can never be met: the program must be idle for " +
                    std::to_string(kIdleWindowMs) + " ms",
                reason);
  }

  // File names run to the end of the line, so they may hold blanks.
  bool ParsePath(ScriptOp op, const char* missing, std::string& reason) {
    command_.op = op;
    if (args_.empty()) return Fail(missing, reason);
    // "shot my screen.png" gives the path "my screen.png"; only blanks at the two ends of the line
    // are lost.
    command_.path = args_;
    return true;
  }

  bool ParseRecord(std::string& reason) {
    // A directory named off has to be written another way, such as "./off".
    if (args_ == "off") {
      command_.op = ScriptOp::RecordOff;
      return true;
    }
    return ParsePath(ScriptOp::Record, "record needs a directory or 'off'", reason);
  }

  bool ParseTime(std::string_view text, std::string& reason) {
    if (ParseMs(text, command_.ms)) return true;
    return Fail(Quoted(text) + " is not a time in milliseconds from 0 to 86400000", reason);
  }

  // Returns false in every case, so that a caller can set the reason and leave in one statement.
  static bool Fail(std::string message, std::string& reason) {
    reason = std::move(message);
    return false;
  }

  std::string_view args_;
  ScriptCommand command_;
};

}  // namespace

// Leaves key untouched when the character has no key word.
bool KeyForCharacter(char c, uint16_t& key) {
  const std::optional<uint16_t> word = UsKeyWord(c);
  if (word) key = *word;
  return word.has_value();
}

bool KeyFromName(std::string_view name, uint16_t& key) {
  // One character is settled here, so "1" is the digit's key and not a number. A blank is refused:
  // that key is written Space.
  if (name.size() == 1) return name[0] != ' ' && KeyForCharacter(name[0], key);
  if (ParseHexKey(name, key)) return true;
  for (const NamedKey& named : kNamedKeys) {
    if (EqualsIgnoringCase(named.name, name)) {
      key = named.key;
      return true;
    }
  }
  return false;
}

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool LineError(const std::string& name, int line, const std::string& reason, std::string* error) {
  *error = name + ":" + std::to_string(line) + ": " + reason;
  return false;
}

std::string CannotRead(const std::string& path, std::string reason) {
  // The system's words ("No such file or directory") as the middle of a sentence.
  if (reason.size() > 1 && std::islower(static_cast<unsigned char>(reason[1]))) {
    // "No such file" becomes "no such file", but "I/O error" keeps its capital because its second
    // character is not a lower-case letter.
    reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  }
  return "cannot read the script '" + path + "': " + reason;
}

}  // namespace

// Clears the old commands but leaves the other settings of out as they were. After an error out
// still holds the commands before the bad line, so it must not be run.
bool ParseScript(std::string_view text, Script& out, std::string* error, const std::string& name) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  out.name = name;
  out.commands.clear();
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  int line_number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    // Without a final newline end is npos, and substr then takes all that is left as the last
    // line.
    const std::string_view raw = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    ++line_number;
    // Measured before trimming, so blanks and comment lines count towards the limit too.
    if (raw.size() > kMaxScriptLineBytes) {
      return LineError(name, line_number,
                       "the line is longer than " + std::to_string(kMaxScriptLineBytes) + " bytes", error);
    }
    if (raw.find('\0') != std::string_view::npos) {
      return LineError(name, line_number, "a NUL byte: this is not a text file", error);
    }
    const std::string_view line = Trim(raw);
    // Only a # that starts the line makes a comment; later in the line it belongs to the
    // arguments, such as a file name.
    if (line.empty() || line[0] == '#') continue;
    std::string_view args;
    const std::string_view word = FirstWord(line, &args);
    LineParser parser(line_number, args);
    std::string reason;
    if (!parser.Parse(word, reason)) return LineError(name, line_number, reason, error);
    out.commands.push_back(parser.command());
  }
  return true;
}

bool LoadScript(const std::string& path, Script& out, std::string* error) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  // O_NONBLOCK: a FIFO opens at once, with or without a writer, and is then refused by its kind.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *error = CannotRead(path, std::strerror(errno));
    return false;
  }
  // Closes the descriptor on every return below. It is made after the test for failure, so it
  // holds only an open one.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  // Asks about the open descriptor, not the path, so the file checked is the one read even if the
  // name is replaced meanwhile.
  if (::fstat(fd, &info) != 0) {
    *error = CannotRead(path, std::strerror(errno));
    return false;
  }
  // Opening a directory for reading succeeds, so it has to be caught here.
  if (S_ISDIR(info.st_mode)) {
    *error = CannotRead(path, "it is a directory");
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    *error = CannotRead(path, "it is not a regular file (a device, FIFO or socket)");
    return false;
  }
  platform::NoteInputFile(fd, path);
  const std::string too_large = "it is larger than " + std::to_string(kMaxScriptBytes >> 20) + " MiB";
  if (static_cast<uint64_t>(info.st_size) > kMaxScriptBytes) {
    *error = CannotRead(path, too_large);
    return false;
  }
  // Read to the end, but never past the limit: the file may grow while it is read.
  std::string text(static_cast<size_t>(info.st_size) + 1, '\0');
  // The buffer is one byte longer than the size reported: a file of 100 bytes fills 100 of 101,
  // and the next read has room to return 0 for the end.
  size_t length = 0;
  for (;;) {
    // The cap of one byte past the limit still leaves room, since length is at most the limit
    // here. A read into no room would return 0 and pass for the end of the file.
    if (length == text.size()) text.resize(std::min(text.size() * 2, kMaxScriptBytes + 1));
    const ssize_t got = ::read(fd, text.data() + length, text.size() - length);
    // A signal interrupted the read before it got any data, so it is tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *error = CannotRead(path, std::strerror(errno));
      return false;
    }
    if (got == 0) break;
    length += static_cast<size_t>(got);
    if (length > kMaxScriptBytes) {
      *error = CannotRead(path, too_large);
      return false;
    }
  }
  // Drops the unused tail, whose zero bytes ParseScript would refuse as NULs.
  text.resize(length);
  return ParseScript(text, out, error, path);
}

}  // namespace host
