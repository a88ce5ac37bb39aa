#pragma once
// The text-window toolkit's directory list: a framed window that lists the subdirectories and
// files of one directory, lets the user walk into subdirectories and back, and ends its run
// when a file is chosen, the user leaves, or an error occurs. The list reads directories only
// through FindFirst/FindNext and never changes the program's current drive or directory.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace toolkit {

// A colour attribute for colour text screens and one for monochrome or black-and-white ones
// (text modes 0, 2 and 7).
struct ColorPair {
  uint8_t color;
  uint8_t mono;
};

inline constexpr size_t kColorPairCount = 31;
using ColorSet = std::array<ColorPair, kColorPairCount>;

// The pairs this list shows; the others are kept for the window's other parts and unused here.
enum ColorRole : uint8_t {
  ColorFileLine = 0,  // also the window's inside
  ColorBorder = 2,
  ColorHeader = 3,
  ColorHighlightedFile = 20,
  ColorDirectoryLine = 23,
  ColorHighlightedDirectory = 24,
};

// Window options.
enum WindowOption : uint32_t {
  WinBordered = 0x0001,     // a frame one cell outside the inside
  WinResizeable = 0x0002,   // the list may re-size the window to its contents
  WinSaveContents = 0x0004, // keeps what the window covers and puts it back when it goes
};
inline constexpr uint32_t DefaultWindowOptions = WinResizeable | WinSaveContents;

// Directory options.
inline constexpr uint16_t DirResizeToEntries = 16;

enum HeaderPlace : uint8_t {
  HeaderTopLeft = 1,
  HeaderTopRight = 2,
  HeaderTopCentre = 3,
  HeaderBottomLeft = 4,
  HeaderBottomRight = 5,
  HeaderBottomCentre = 6,
};

enum SortOrder : uint8_t { SortNone = 0, SortByName = 1 };

// How a run ended.
enum PickCommand : uint8_t {
  PickNone = 0,
  PickSelect = 3,
  PickQuit = 4,
  PickError = 5,
};

// The list's error codes. A failing directory search gives its DOS error code unchanged
// (2 file not found, 3 path not found, 15 invalid drive, 21 drive not ready, ...).
enum DirListErrorCode : uint16_t {
  DirListNoError = 0,
  // The memory codes are DOS's own "insufficient memory", which is what they are: the store
  // that CreateDirList took cannot hold the directory.
  DirListOutOfMemory = 8,
  // Nothing to list (an empty drive root): the search's own "no more files".
  DirListEmpty = 18,
  // The directory's full path is too long for every file in it to be named within the 79
  // characters that the DOS file services use.
  DirListPathTooLong = 1000,
};

// CreateDirList's status when memory is short.
inline constexpr uint16_t CreateOutOfMemory = 8;

// Every module's state back to its start values; the list is gone without its screen put back.
void InitDirListModule();

// The corners are the window's inside, in cells from 1; the border lies one cell outside.
// The list takes from the heap its copy of the screen under the window (a whole screen's
// worth), then its entry store: store_size bytes at most, and no more than the largest free
// block left. False, with CreateStatus set, when the list cannot be made.
bool CreateDirList(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, const ColorSet& colors,
                   uint32_t window_options, uint32_t store_size);
uint16_t CreateStatus();

// The settings, in the order the shell applies them.
void SetPositionLimits(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom);
void SetItemMargins(uint8_t left, uint8_t right);
void AddDirOptions(uint16_t options);
void SetHeader(bool full_path, uint8_t blanks, uint8_t max_width, uint8_t place);
void SetSortOrder(uint8_t order);
void SetLineFormat(std::string_view dir_marker, std::string_view date_picture, std::string_view time_picture);
void SetFileMask(std::string_view mask, uint8_t search_attributes);

// Shows the list (reading the directory first when it has changed) and takes keys, and the
// mouse when the mouse module has found one, until the run ends.
void RunDirList();
uint8_t GetLastCommand();
// The code of the error that ended the last run; reading it clears it.
uint16_t TakeLastError();
// The highlighted entry in upper case: the bare name (at most 12 characters), and the listed
// directory followed by it (at most 79). Empty when there is no entry.
std::string GetSelectedName();
std::string GetSelectedPath();
// The full path of the listed directory, drive letter first, ending in a backslash.
std::string ListDirectory();
void RedrawFrame();
// Takes the window off the screen, putting back what it covered, and releases the list.
void CloseDirList();

// The entry line's date and time columns: every run of one letter takes the value's digits,
// right-aligned; missing digits show 0 under a lower-case letter and a blank under an upper-
// case one; a longer number keeps its last digits. Date letters: m month, d day, y year.
// Time letters: h hour of a 12-hour clock, m minutes, s seconds, t "a" or "p". Any other
// character is shown as it is.
std::string FormatDatePicture(std::string_view picture, uint16_t packed_date);
std::string FormatTimePicture(std::string_view picture, uint16_t packed_time);

}  // namespace toolkit
