/*
 * Counts what becomes of each file in a run and shows it twice: as a status line redrawn in place
 * on standard error, and as a summary on standard output. Begin sets the totals and restarts the
 * clock; after it each file is reported by Skipped, or by Started and later Finished, while Tick
 * only refreshes the line. Messages pass through Say, which wipes the status line, prints, and
 * draws it again below. End comes last, since it turns drawing off for good.
 */
#include "host/tree/tree_progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

std::string Megabytes(uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1e6);
  return text;
}

// Rounds to the nearest second before splitting, so 59.6 gives "1:00" and 3725 gives "1:02:05".
std::string Duration(double seconds) {
  const long total = static_cast<long>(seconds + 0.5);
  char text[32];
  if (total >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  }
  return text;
}

// Asked anew at each draw, so a resized window is followed; 80 stands in when the terminal reports
// no width.
size_t TerminalWidth() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

void PrintGroups(const char* what, const std::map<std::string, size_t>& groups) {
  for (const auto& [reason, count] : groups) std::printf("  %s (%zu): %s\n", what, count, reason.c_str());
}

}  // namespace

TreeProgress::TreeProgress(bool verbose)
    : terminal_(::isatty(STDERR_FILENO) == 1), verbose_(verbose), start_(Clock::now()), last_draw_(start_) {}

std::string TreeProgress::ReasonGroup(const std::string& reason) {
  std::string out;
  for (size_t i = 0; i < reason.size();) {
    // Tested before plain digits: otherwise "0x1F" would come out as "NxNF" and addresses would
    // split one group into several.
    if (reason.compare(i, 2, "0x") == 0) {
      for (i += 2; i < reason.size() && std::isxdigit(static_cast<unsigned char>(reason[i]));) ++i;
      out += 'N';
      continue;
    }
    if (std::isdigit(static_cast<unsigned char>(reason[i]))) {
      while (i < reason.size() && std::isdigit(static_cast<unsigned char>(reason[i]))) ++i;
      out += 'N';
      continue;
    }
    if (reason[i] == '\'') {
      const size_t close = reason.find('\'', i + 1);
      // A quote that is never closed is copied as it stands.
      if (close != std::string::npos) {
        out += "'...'";
        i = close + 1;
        continue;
      }
    }
    out += reason[i++];
  }
  return out;
}

void TreeProgress::Begin(size_t files, uint64_t bytes) {
  files_ = files;
  bytes_ = bytes;
  start_ = Clock::now();
  Draw(true);
}

void TreeProgress::Say(const std::string& line) {
  if (terminal_ && drawn_) std::fputs("\r\033[K", stderr);
  std::fprintf(stderr, "%s\n", line.c_str());
  drawn_ = false;
  Draw(true);
}

void TreeProgress::Skipped(const std::string& path, uint64_t size) {
  ++done_;
  ++skipped_;
  // Left out of bytes_worked_, because skipped bytes cost no export time and would make the time
  // left too short.
  bytes_done_ += size;
  if (verbose_) Say("skipped " + path + ": already done");
}

void TreeProgress::Started(const std::string& path) {
  current_ = path;
  Draw(false);
}

void TreeProgress::Finished(const std::string& path, uint64_t size, const TreeResult& result) {
  ++done_;
  bytes_done_ += size;
  bytes_worked_ += size;
  switch (result.status) {
    case TreeStatus::Exported:
      ++exported_;
      if (verbose_) Say("exported " + path + " to " + result.outputs_text);
      break;
    case TreeStatus::Refused:
      ++refused_;
      ++refusals_[ReasonGroup(result.reason)];
      Say("retroview: refused " + path + ": " + result.reason);
      break;
    default:
      ++failed_;
      ++failures_[ReasonGroup(result.reason)];
      Say("retroview: failed " + path + ": " + result.reason);
      break;
  }
  Draw(false);
}

void TreeProgress::Problem(const std::string& text) {
  // Raises failed_ but not done_: the trouble is not one of the files counted in files_.
  ++failed_;
  ++failures_[ReasonGroup(text)];
  Say("retroview: " + text);
}

void TreeProgress::Tick() { Draw(false); }

std::string TreeProgress::Line() const {
  const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
  std::string line = std::to_string(done_) + "/" + std::to_string(files_) + " files, " + Megabytes(bytes_done_) + "/" +
                     Megabytes(bytes_) + " MB";
  if (seconds > 0.5 && done_ > skipped_) {
    char rate[48];
    std::snprintf(rate, sizeof rate, ", %.1f files/s", static_cast<double>(done_ - skipped_) / seconds);
    line += rate;
    if (bytes_worked_ > 0) {
      // Bytes left times the seconds per byte worked so far: 30 MB left after 10 MB in 20 s gives
      // 60 s, shown as "1:00".
      const double left = static_cast<double>(bytes_ - bytes_done_) * seconds / static_cast<double>(bytes_worked_);
      line += ", " + Duration(left) + " left";
    }
  }
  if (!current_.empty()) line += ", " + current_;
  return line;
}

void TreeProgress::Draw(bool force) {
  if (!terminal_) return;
  const Clock::time_point now = Clock::now();
  // At most ten unforced redraws a second, however often files start or finish.
  if (!force && now - last_draw_ < std::chrono::milliseconds(100)) return;
  last_draw_ = now;
  std::string line = Line();
  const size_t width = TerminalWidth();
  // One column stays free so that the line does not wrap; "\r" returns only to the start of the
  // last row, and a wrapped line would leave remains above.
  if (line.size() >= width) line = line.substr(0, width - 1);
  std::fprintf(stderr, "\r\033[K%s", line.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

void TreeProgress::End(bool stopped) {
  if (terminal_ && drawn_) std::fputs("\r\033[K", stderr);
  drawn_ = false;
  terminal_ = false;
  std::printf("%zu files: %zu exported, %zu skipped as already done, %zu refused, %zu failed", files_, exported_,
              skipped_, refused_, failed_);
  if (stopped) std::printf("; stopped with %zu not done", files_ - done_);
  std::printf("\n");
  PrintGroups("refused", refusals_);
  PrintGroups("failed", failures_);
  std::fflush(stdout);
}

}  // namespace host
