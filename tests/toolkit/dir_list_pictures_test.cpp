// The date and time pictures of the directory list's entry lines.
#include <gtest/gtest.h>

#include <string>

#include "toolkit/dir_list.h"

namespace {

uint16_t PackedDate(unsigned year, unsigned month, unsigned day) {
  return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

uint16_t PackedTime(unsigned hour, unsigned minute, unsigned second) {
  return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

struct DateCase {
  const char* picture;
  unsigned year, month, day;
  const char* shown;
};

TEST(DirListPictures, DateRunsPadByTheirLettersCase) {
  const DateCase cases[] = {
      {"Mm/dd/yy", 1993, 3, 7, " 3/07/93"},   // blank tens under "M", zero under "d"
      {"Mm/dd/yy", 2005, 12, 25, "12/25/05"},
      {"Mm/dd/yy", 1980, 1, 1, " 1/01/80"},
      {"Mm/dd/yy", 2000, 10, 9, "10/09/00"},  // the last two digits of the year
      {"Mm/dd/yy", 2107, 12, 31, "12/31/07"},
      {"yyyy-mm-dd", 1993, 3, 7, "1993-03-07"},
      {"YYYYYY", 1993, 3, 7, "  1993"},
      {"yyyyyy", 1993, 3, 7, "001993"},
      {"y", 1993, 3, 7, "3"},                  // a longer number keeps its last digits
      {"D.M.", 1993, 3, 7, "7.3."},
      {"dd mm", 1993, 3, 7, "07 03"},
      {"on Mm", 1993, 3, 7, "on  3"},          // letters that are no fields are shown as they are
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toolkit::FormatDatePicture(c.picture, PackedDate(c.year, c.month, c.day)), c.shown)
        << c.picture << " " << c.year << "-" << c.month << "-" << c.day;
  }
}

struct TimeCase {
  const char* picture;
  unsigned hour, minute, second;
  const char* shown;
};

TEST(DirListPictures, TimeOnTwelveHourClockWithMeridiem) {
  const TimeCase cases[] = {
      {"Hh:mmt", 13, 5, 0, " 1:05p"},
      {"Hh:mmt", 0, 30, 0, "12:30a"},   // midnight hour shows as 12
      {"Hh:mmt", 12, 0, 0, "12:00p"},   // noon is p
      {"Hh:mmt", 11, 59, 58, "11:59a"},
      {"Hh:mmt", 23, 59, 0, "11:59p"},
      {"Hh:mmt", 9, 0, 0, " 9:00a"},
      {"hh:mmtt", 13, 5, 0, "01:05pm"},
      {"HH:MM T", 1, 5, 0, " 1: 5 A"},
      {"hh:mm:ss", 13, 5, 8, "13:05:08"},  // no meridiem: a 24-hour clock
      {"Hh.mm", 0, 7, 0, " 0.07"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toolkit::FormatTimePicture(c.picture, PackedTime(c.hour, c.minute, c.second)), c.shown)
        << c.picture << " " << c.hour << ":" << c.minute << ":" << c.second;
  }
}

}  // namespace
