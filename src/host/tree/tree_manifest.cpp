#include "host/tree/tree_manifest.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <optional>

#include "platform/output_file.h"

namespace host {

namespace {

// The length of the UTF-8 sequence at text[at], 0 when it is not one.
size_t Utf8Length(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(at);
  size_t length = lead < 0x80             ? 1
                  : (lead & 0xE0) == 0xC0 ? 2
                  : (lead & 0xF0) == 0xE0 ? 3
                  : (lead & 0xF8) == 0xF0 ? 4
                                          : 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  }
  // Overlong forms and surrogates are no UTF-8 either.
  if (length == 2 && lead < 0xC2) return 0;
  if (length == 3 && lead == 0xE0 && byte(at + 1) < 0xA0) return 0;
  if (length == 3 && lead == 0xED && byte(at + 1) >= 0xA0) return 0;
  if (length == 4 && (lead > 0xF4 || (lead == 0xF0 && byte(at + 1) < 0x90) || (lead == 0xF4 && byte(at + 1) >= 0x90))) {
    return 0;
  }
  return length;
}

// A reader of the JSON this file writes (and of any JSON, as far as it goes), bounded by the line.
class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  bool Done() {
    Blanks();
    return at_ == text_.size();
  }
  bool Take(char c) {
    Blanks();
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  bool Peek(char c) {
    Blanks();
    return at_ < text_.size() && text_[at_] == c;
  }

  std::optional<std::string> String() {
    if (!Take('"')) return std::nullopt;
    std::string out;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) return std::nullopt;
      const char escape = text_[at_++];
      switch (escape) {
        case '"':
        case '\\':
        case '/':
          out += escape;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          if (at_ + 4 > text_.size()) return std::nullopt;
          unsigned code = 0;
          const auto [end, ec] = std::from_chars(text_.data() + at_, text_.data() + at_ + 4, code, 16);
          if (ec != std::errc() || end != text_.data() + at_ + 4) return std::nullopt;
          at_ += 4;
          if (code > 0xFF) return std::nullopt;  // never written here
          out += static_cast<char>(code);
          break;
        }
        default:
          return std::nullopt;
      }
    }
    return std::nullopt;
  }

  std::optional<uint64_t> Number() {
    Blanks();
    uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text_.data() + at_, text_.data() + text_.size(), value);
    if (ec != std::errc()) return std::nullopt;
    at_ = static_cast<size_t>(end - text_.data());
    return value;
  }

  // Any value, read past: a number of any form, a literal, a string, an array, an object.
  bool Skip(int depth = 0) {
    if (depth > 32) return false;
    Blanks();
    if (at_ >= text_.size()) return false;
    const char c = text_[at_];
    if (c == '"') return String().has_value();
    if (c == '{' || c == '[') {
      const char close = c == '{' ? '}' : ']';
      ++at_;
      if (Take(close)) return true;
      do {
        if (c == '{' && (!String() || !Take(':'))) return false;
        if (!Skip(depth + 1)) return false;
      } while (Take(','));
      return Take(close);
    }
    const size_t start = at_;
    while (at_ < text_.size() &&
           std::string_view("+-.0123456789eEtruefalsn").find(text_[at_]) != std::string_view::npos) {
      ++at_;
    }
    return at_ > start;
  }

 private:
  void Blanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r')) ++at_;
  }

  std::string_view text_;
  size_t at_ = 0;
};

bool ParseOutputs(JsonReader& reader, std::vector<ManifestOutput>& outputs) {
  if (!reader.Take('[')) return false;
  if (reader.Take(']')) return true;
  do {
    ManifestOutput output;
    if (!reader.Take('{')) return false;
    if (!reader.Peek('}')) {
      do {
        const std::optional<std::string> key = reader.String();
        if (!key || !reader.Take(':')) return false;
        if (*key == "path" || *key == "sha256") {
          const std::optional<std::string> value = reader.String();
          if (!value) return false;
          (*key == "path" ? output.path : output.sha256) = *value;
        } else if (*key == "size") {
          const std::optional<uint64_t> value = reader.Number();
          if (!value) return false;
          output.size = *value;
        } else if (!reader.Skip()) {
          return false;
        }
      } while (reader.Take(','));
    }
    if (!reader.Take('}')) return false;
    outputs.push_back(std::move(output));
  } while (reader.Take(','));
  return reader.Take(']');
}

// The manifest, locked against the other runs that write into the folder for as long as this
// lives. The lock is the folder's own (flock on its descriptor): the manifest is replaced by a
// rename, so a lock on the file would be a lock on a file no longer there.
class ManifestLock {
 public:
  explicit ManifestLock(int dir_fd) : fd_(::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ >= 0) {
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~ManifestLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  ManifestLock(const ManifestLock&) = delete;
  ManifestLock& operator=(const ManifestLock&) = delete;

 private:
  int fd_;
};

std::string ReadWhole(int dir_fd) {
  const int fd = ::openat(dir_fd, kManifestName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  std::string text;
  if (fd < 0) return text;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
      text.append(buffer, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  return text;
}

std::map<std::string, ManifestEntry> ParseAll(const std::string& text) {
  std::map<std::string, ManifestEntry> entries;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A line without its newline was cut short: it is not whole.
    if (end == std::string::npos) break;
    ManifestEntry entry;
    if (ParseManifestLine(std::string_view(text).substr(start, end - start), entry)) {
      entries[entry.path] = std::move(entry);
    }
    start = end + 1;
  }
  return entries;
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<uint8_t>(text[i]);
    const size_t length = Utf8Length(text, i);
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
    } else if (byte >= 0x20 && length != 0) {
      out.append(text.substr(i, length));
      i += length;
      continue;
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    }
    ++i;
  }
  return out + "\"";
}

bool ParseManifestLine(std::string_view line, ManifestEntry& out) {
  JsonReader reader(line);
  out = ManifestEntry{};
  if (!reader.Take('{')) return false;
  bool has_path = false;
  if (!reader.Peek('}')) {
    do {
      const std::optional<std::string> key = reader.String();
      if (!key || !reader.Take(':')) return false;
      if (*key == "path" || *key == "status") {
        const std::optional<std::string> value = reader.String();
        if (!value) return false;
        (*key == "path" ? out.path : out.status) = *value;
        has_path = has_path || *key == "path";
      } else if (*key == "size") {
        const std::optional<uint64_t> value = reader.Number();
        if (!value) return false;
        out.size = *value;
      } else if (*key == "outputs") {
        if (!ParseOutputs(reader, out.outputs)) return false;
      } else if (!reader.Skip()) {
        return false;
      }
    } while (reader.Take(','));
  }
  if (!reader.Take('}') || !reader.Done() || !has_path) return false;
  out.line = std::string(line);
  return true;
}

std::map<std::string, ManifestEntry> ReadManifest(int dir_fd) {
  const ManifestLock lock(dir_fd);
  return ParseAll(ReadWhole(dir_fd));
}

namespace {

// The manifest opened to add a line to. One that is no regular file is refused at once (a FIFO
// would block, a device take the lines); one that shares its bytes with another name, a hard
// link, is first replaced by a copy of its own, so that no line goes into another name's file.
// It is opened to read as well: the last byte tells whether a power cut left a line unended.
int OpenToAppend(int dir_fd, std::string* error) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd =
        ::openat(dir_fd, kManifestName, O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      const int open_errno = errno;
      const std::string kind = platform::KindOfPathIn(dir_fd, kManifestName);
      if (fd >= 0) ::close(fd);
      *error = std::string(kManifestName) + ": " +
               (!kind.empty() && kind != "a regular file" ? "it is " + kind + ", and the manifest is only ever a regular file"
                                                          : platform::OutputErrorText(open_errno));
      return -1;
    }
    if (st.st_nlink <= 1) return fd;
    ::close(fd);
    platform::OutputFile copy;
    if (!copy.OpenIn(dir_fd, kManifestName, platform::OutputName::Replace, error)) return -1;
    copy.Write(ReadWhole(dir_fd));
    if (!copy.Close(error)) return -1;
  }
  *error = std::string(kManifestName) + ": it has another name as well (a hard link), and the manifest is never "
           "written through one";
  return -1;
}

}  // namespace

bool AppendManifestLine(int dir_fd, const std::string& line, std::string* error) {
  const ManifestLock lock(dir_fd);
  const int fd = OpenToAppend(dir_fd, error);
  if (fd < 0) return false;
  struct stat st {};
  std::string text;
  // After a power cut the file may end inside a line: the new one starts on a line of its own.
  if (::fstat(fd, &st) == 0 && st.st_size > 0) {
    char last = '\n';
    if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n') text += '\n';
  }
  text += line;
  text += '\n';
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = std::string(kManifestName) + ": " + platform::OutputErrorText(n < 0 ? errno : EIO);
      ::close(fd);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) {
    *error = std::string(kManifestName) + ": " + platform::OutputErrorText(errno);
    return false;
  }
  return true;
}

bool CompactManifest(int dir_fd, const std::function<bool(const std::string&)>& keep, std::string* error) {
  const ManifestLock lock(dir_fd);
  const std::string text = ReadWhole(dir_fd);
  const std::map<std::string, ManifestEntry> entries = ParseAll(text);
  std::string compact;
  for (const auto& [path, entry] : entries) {
    if (keep(path)) compact += entry.line + "\n";
  }
  if (compact == text) return true;
  platform::OutputFile file;
  if (!file.OpenIn(dir_fd, kManifestName, platform::OutputName::Replace, error)) return false;
  file.Write(compact);
  return file.Close(error);
}

}  // namespace host
