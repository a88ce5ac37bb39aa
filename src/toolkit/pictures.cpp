// The date and time pictures of the directory list's entry lines.
#include <cctype>
#include <optional>
#include <string>

#include "toolkit/dir_list.h"

namespace toolkit {

namespace {

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// The run's digits right-aligned: a shorter number is padded per position (0 under a lower-
// case letter, a blank under an upper-case one), a longer one keeps its last digits.
void AppendNumberRun(std::string& out, std::string_view run, unsigned value) {
  const std::string digits = std::to_string(value);
  if (digits.size() >= run.size()) {
    out += digits.substr(digits.size() - run.size());
    return;
  }
  const size_t pad = run.size() - digits.size();
  for (size_t i = 0; i < pad; ++i) out += IsUpper(run[i]) ? ' ' : '0';
  out += digits;
}

// "a" or "p", and "m" after it in a longer run, in the letters' own case.
void AppendMeridiemRun(std::string& out, std::string_view run, bool afternoon) {
  for (size_t i = 0; i < run.size(); ++i) {
    const char c = i == 0 ? (afternoon ? 'p' : 'a') : 'm';
    out += IsUpper(run[i]) ? static_cast<char>(std::toupper(c)) : c;
  }
}

struct TimeFields {
  unsigned hour = 0, minute = 0, second = 0;
  bool twelve_hour = false;
};

std::optional<unsigned> DateField(char letter, uint16_t packed) {
  switch (letter) {
    case 'y': return 1980u + (packed >> 9);
    case 'm': return (packed >> 5) & 0x0Fu;
    case 'd': return packed & 0x1Fu;
    default: return std::nullopt;
  }
}

unsigned TwelveHour(unsigned hour) {
  const unsigned h = hour % 12;
  return h == 0 ? 12 : h;
}

std::optional<unsigned> TimeField(char letter, const TimeFields& time) {
  switch (letter) {
    case 'h': return time.twelve_hour ? TwelveHour(time.hour) : time.hour;
    case 'm': return time.minute;
    case 's': return time.second;
    default: return std::nullopt;
  }
}

size_t RunLength(std::string_view picture, size_t start) {
  size_t end = start + 1;
  while (end < picture.size() && Lower(picture[end]) == Lower(picture[start])) ++end;
  return end - start;
}

template <typename FieldOf>
std::string FormatPicture(std::string_view picture, FieldOf field_of, std::optional<bool> afternoon) {
  std::string out;
  size_t i = 0;
  while (i < picture.size()) {
    const size_t length = RunLength(picture, i);
    const std::string_view run = picture.substr(i, length);
    const char letter = Lower(picture[i]);
    if (letter == 't' && afternoon.has_value()) {
      AppendMeridiemRun(out, run, *afternoon);
    } else if (const auto value = field_of(letter)) {
      AppendNumberRun(out, run, *value);
    } else {
      out += run;
    }
    i += length;
  }
  return out;
}

bool HasMeridiem(std::string_view picture) {
  for (const char c : picture) {
    if (Lower(c) == 't') return true;
  }
  return false;
}

}  // namespace

std::string FormatDatePicture(std::string_view picture, uint16_t packed_date) {
  return FormatPicture(picture, [packed_date](char letter) { return DateField(letter, packed_date); },
                       std::nullopt);
}

// With "t" in the picture the hour is on a 12-hour clock; without it, on a 24-hour one.
std::string FormatTimePicture(std::string_view picture, uint16_t packed_time) {
  TimeFields time;
  time.hour = packed_time >> 11;
  time.minute = (packed_time >> 5) & 0x3Fu;
  time.second = (packed_time & 0x1Fu) * 2;
  time.twelve_hour = HasMeridiem(picture);
  const std::optional<bool> afternoon =
      time.twelve_hour ? std::optional<bool>(time.hour >= 12) : std::nullopt;
  return FormatPicture(picture, [&time](char letter) { return TimeField(letter, time); }, afternoon);
}

}  // namespace toolkit
