#include "toolkit/dir_list.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/runtime.h"
#include "platform/video_memory.h"
#include "toolkit/crt.h"
#include "toolkit/mouse.h"

namespace toolkit {

namespace {

// One entry as the store on the heap holds it.
struct StoredEntry {
  char name[13];  // "NAME.EXT" as the search gave it, NUL-terminated
  uint8_t attr;
  bool dated;     // false for the ".." that the list adds itself: it has no date or time
  uint32_t time;  // packed DOS time in the low word, date in the high word
  uint32_t size;
};

struct Rect {  // cells from 1, both corners inside
  uint8_t left = 1, top = 1, right = 1, bottom = 1;
  unsigned Width() const { return right - left + 1u; }
  unsigned Height() const { return bottom - top + 1u; }
};

struct Header {
  bool shown = false;
  bool full_path = true;
  uint8_t blanks = 0;
  uint8_t max_width = 0;
  uint8_t place = HeaderTopCentre;
};

// What the window covers, kept in the program's heap as a DOS toolkit keeps it: a copy laid out
// as the text screen itself (character, attribute pairs, row by row), of which only the cells
// under the window are used. Left to the list: the copy is sized for the whole screen when the
// list is made, so that re-sizing the window never needs memory while the list runs, and a
// heap too small for it makes the creation fail as one too small for the store does.
struct SavedArea {
  Rect area;
  uint8_t* cells = nullptr;
  uint32_t bytes = 0;
};

struct ListState {
  bool created = false;
  bool shown = false;
  bool needs_reading = true;
  uint16_t create_status = 0;
  uint8_t last_command = PickNone;
  uint16_t last_error = DirListNoError;
  uint16_t start_error = DirListNoError;
  bool error_shown = false;
  // The host's start file ("retroview FILE"), by its DOS name: looked for in the first reading
  // only; when it is there the first run chooses it at once.
  std::string start_entry;
  bool choose_at_start = false;
  std::string error_row;  // the cells the error line covers, character and attribute pairs

  ColorSet colors{};
  uint32_t window_options = 0;
  Rect inside;
  Rect limits{1, 1, 80, 25};
  uint8_t margin_left = 0, margin_right = 0;
  uint16_t dir_options = 0;
  Header header;
  uint8_t sort = SortNone;
  std::string dir_marker = "<dir>";
  std::string date_picture = "mm/dd/yy";
  std::string time_picture = "hh:mmt";
  std::string mask = "*.*";
  uint8_t search_attributes = platform::AttrAnyFile;

  std::string directory;  // ListDirectory
  StoredEntry* store = nullptr;
  uint32_t store_bytes = 0;
  size_t capacity = 0;
  size_t count = 0;
  size_t highlight = 0;
  size_t top = 0;
  SavedArea saved;
};

ListState g_list;

// Left to the list: its boxes are drawn with the double-line characters of code page 437.
struct BoxCharacters {
  uint8_t top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
};
constexpr BoxCharacters kBox = {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};

// Left to the list: it announces an error before its run ends with a short low tone.
constexpr uint16_t kErrorToneHz = 220;
constexpr uint16_t kErrorToneMs = 150;

// The columns of an entry line between its margins: name, size or directory marker, then a
// blank before the date and one before the time.
constexpr size_t kNameColumns = 13;
constexpr size_t kSizeColumns = 9;
// A path handed to the DOS file services counts for at most 79 characters. A listed directory
// may therefore be no longer than 79 less the longest name (12) and less the search's "*.*"
// and the like, so that every path the list builds is whole.
constexpr size_t kDosPathLimit = 79;
constexpr size_t kMaxNameLength = 12;
constexpr size_t kMaxDirectoryLength = kDosPathLimit - kMaxNameLength;
constexpr size_t kRootLength = 3;  // "C:\"

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::span<StoredEntry> Entries() { return {g_list.store, g_list.count}; }

bool IsDirectory(const StoredEntry& entry) { return (entry.attr & platform::AttrDirectory) != 0; }
bool IsRoot(std::string_view directory) { return directory.size() <= kRootLength; }

// --- colours and cells ---

bool MonochromeScreen() {
  const uint8_t mode = platform::BiosDataByte(platform::kBdaVideoMode);
  return mode == 0 || mode == 2 || mode == 7;
}

uint8_t Attr(uint8_t role) {
  const ColorPair& pair = g_list.colors[role];
  return MonochromeScreen() ? pair.mono : pair.color;
}

// The window with its border: the cells it covers on the screen.
Rect OuterRect() {
  Rect outer = g_list.inside;
  if ((g_list.window_options & WinBordered) != 0) {
    outer.left = static_cast<uint8_t>(outer.left - 1);
    outer.top = static_cast<uint8_t>(outer.top - 1);
    outer.right = static_cast<uint8_t>(outer.right + 1);
    outer.bottom = static_cast<uint8_t>(outer.bottom + 1);
  }
  return outer;
}

// The byte offset of a cell in the text memory, or nothing when it lies off the screen.
std::optional<size_t> CellOffset(unsigned row, unsigned column) {
  if (row < 1 || column < 1 || row > ScreenRows() || column > ScreenColumns()) return std::nullopt;
  const size_t offset = (size_t{row - 1} * ScreenColumns() + (column - 1)) * 2;
  if (offset + 1 >= 32768) return std::nullopt;
  return offset;
}

uint32_t ScreenCopyBytes() { return uint32_t{ScreenColumns()} * ScreenRows() * 2; }

// Copies the on-screen cells of the saved area between the screen and the copy, in either
// direction; cells off the screen or beyond the copy are passed over.
void CopyArea(bool to_screen) {
  uint8_t* memory = platform::DisplayMemoryB800();
  const Rect& area = g_list.saved.area;
  for (unsigned row = area.top; row <= area.bottom; ++row) {
    for (unsigned column = area.left; column <= area.right; ++column) {
      const auto offset = CellOffset(row, column);
      if (!offset || *offset + 1 >= g_list.saved.bytes) continue;
      uint8_t* screen = memory + *offset;
      uint8_t* copy = g_list.saved.cells + *offset;
      if (to_screen) {
        std::memcpy(screen, copy, 2);
      } else {
        std::memcpy(copy, screen, 2);
      }
    }
  }
}

void SaveArea() {
  g_list.saved.area = OuterRect();
  CopyArea(false);
}

void RestoreArea() { CopyArea(true); }

// --- frame and header ---

std::string HeaderText() {
  std::string text = Upper(g_list.header.full_path ? g_list.directory + g_list.mask : g_list.mask);
  const size_t limit = g_list.header.max_width > 2u * g_list.header.blanks
                           ? g_list.header.max_width - 2u * g_list.header.blanks
                           : 0;
  // A long path keeps its drive and its end, which name where the list is.
  constexpr size_t kDriveLength = 2;
  constexpr std::string_view kEllipsis = "...";
  if (text.size() > limit) {
    if (limit > kDriveLength + kEllipsis.size()) {
      const size_t tail = limit - kDriveLength - kEllipsis.size();
      text = text.substr(0, kDriveLength) + std::string(kEllipsis) + text.substr(text.size() - tail);
    } else {
      text.resize(limit);
    }
  }
  const std::string blanks(g_list.header.blanks, ' ');
  return blanks + text + blanks;
}

void DrawHeader(const Rect& outer) {
  if (!g_list.header.shown) return;
  std::string text = HeaderText();
  const unsigned room = outer.Width() > 2 ? outer.Width() - 2 : 0;
  if (text.size() > room) text.resize(room);
  const bool on_top = g_list.header.place <= HeaderTopCentre;
  const uint8_t row = on_top ? outer.top : outer.bottom;
  unsigned column = outer.left + 1u;  // left
  const uint8_t place = on_top ? g_list.header.place : static_cast<uint8_t>(g_list.header.place - 3);
  if (place == HeaderTopRight) column = outer.right - static_cast<unsigned>(text.size());
  if (place == HeaderTopCentre) column = outer.left + (outer.Width() - static_cast<unsigned>(text.size())) / 2;
  FastWrite(text, row, static_cast<uint8_t>(column), Attr(ColorHeader));
}

void DrawBorder(const Rect& outer) {
  const uint8_t attr = Attr(ColorBorder);
  const std::string line(outer.Width() - 2, static_cast<char>(kBox.horizontal));
  const auto edge = [&](uint8_t row, uint8_t left, uint8_t right) {
    FastWrite(std::string(1, static_cast<char>(left)) + line + static_cast<char>(right), row, outer.left, attr);
  };
  edge(outer.top, kBox.top_left, kBox.top_right);
  edge(outer.bottom, kBox.bottom_left, kBox.bottom_right);
  const std::string side(1, static_cast<char>(kBox.vertical));
  for (unsigned row = outer.top + 1u; row < outer.bottom; ++row) {
    FastWrite(side, static_cast<uint8_t>(row), outer.left, attr);
    FastWrite(side, static_cast<uint8_t>(row), outer.right, attr);
  }
}

void DrawFrame() {
  if ((g_list.window_options & WinBordered) == 0) return;
  const Rect outer = OuterRect();
  DrawBorder(outer);
  DrawHeader(outer);
}

// --- entry lines ---

std::string SizeColumn(const StoredEntry& entry) {
  return IsDirectory(entry) ? g_list.dir_marker : std::to_string(entry.size);
}

std::string EntryLine(const StoredEntry& entry) {
  std::string line(g_list.margin_left, ' ');
  const std::string name = Lower(entry.name);
  const std::string size = SizeColumn(entry);
  line += name;
  // A size wider than its column takes blanks from the name's column, never the line's width.
  const size_t used = name.size() + size.size();
  line.append(used < kNameColumns + kSizeColumns ? kNameColumns + kSizeColumns - used : 0, ' ');
  line += size;
  const uint16_t date = static_cast<uint16_t>(entry.time >> 16);
  const uint16_t time = static_cast<uint16_t>(entry.time & 0xFFFF);
  line += ' ';
  line += entry.dated ? FormatDatePicture(g_list.date_picture, date) : std::string(g_list.date_picture.size(), ' ');
  line += ' ';
  line += entry.dated ? FormatTimePicture(g_list.time_picture, time) : std::string(g_list.time_picture.size(), ' ');
  line.append(g_list.margin_right, ' ');
  return line;
}

size_t EntryLineWidth() {
  return g_list.margin_left + kNameColumns + kSizeColumns + 1 + g_list.date_picture.size() + 1 +
         g_list.time_picture.size() + g_list.margin_right;
}

uint8_t LineAttr(size_t index) {
  const StoredEntry& entry = Entries()[index];
  const bool highlighted = index == g_list.highlight;
  if (IsDirectory(entry)) return Attr(highlighted ? ColorHighlightedDirectory : ColorDirectoryLine);
  return Attr(highlighted ? ColorHighlightedFile : ColorFileLine);
}

void DrawEntries() {
  const Rect& inside = g_list.inside;
  for (unsigned row = 0; row < inside.Height(); ++row) {
    const size_t index = g_list.top + row;
    std::string line;
    uint8_t attr = Attr(ColorFileLine);
    if (index < g_list.count) {
      line = EntryLine(Entries()[index]);
      attr = LineAttr(index);
    }
    line.resize(inside.Width(), ' ');
    FastWrite(line, static_cast<uint8_t>(inside.top + row), inside.left, attr);
  }
}

void Show() {
  if (!g_list.shown) {
    if ((g_list.window_options & WinSaveContents) != 0) SaveArea();
    g_list.shown = true;
  }
  DrawFrame();
  DrawEntries();
}

void Hide() {
  if (!g_list.shown) return;
  if ((g_list.window_options & WinSaveContents) != 0) RestoreArea();
  g_list.shown = false;
}

// --- reading a directory ---

bool AddEntry(const platform::SearchRec& rec, bool dated) {
  if (g_list.count >= g_list.capacity) return false;
  StoredEntry& entry = g_list.store[g_list.count++];
  std::memset(&entry, 0, sizeof entry);
  const size_t length = std::min(rec.name.size(), kMaxNameLength);
  std::memcpy(entry.name, rec.name.data(), length);
  entry.attr = rec.attr;
  entry.dated = dated;
  entry.time = rec.time;
  entry.size = rec.size;
  return true;
}

bool Listed(const platform::SearchRec& rec, bool want_directories, bool root) {
  if ((rec.attr & platform::AttrVolumeLabel) != 0) return false;
  if (((rec.attr & platform::AttrDirectory) != 0) != want_directories) return false;
  if (rec.name == ".") return false;
  if (rec.name == ".." && root) return false;
  return true;
}

// One search over the directory. Gives 0, or the DOS error code, or the store's own code.
uint16_t SearchPass(std::string_view pattern, uint8_t attributes, bool want_directories) {
  const bool root = IsRoot(g_list.directory);
  platform::SearchRec rec;
  uint16_t result = platform::FindFirst(g_list.directory + std::string(pattern), attributes, rec);
  // Nothing matching is no failure: the listing may still hold the other pass's entries.
  if (result == platform::DosNoMoreFiles || result == platform::DosFileNotFound) return DirListNoError;
  while (result == platform::DosOk) {
    if (Listed(rec, want_directories, root) && !AddEntry(rec, true)) return DirListOutOfMemory;
    result = platform::FindNext(rec);
  }
  return result == platform::DosNoMoreFiles ? uint16_t{DirListNoError} : result;
}

bool HasParentEntry() {
  for (const StoredEntry& entry : Entries()) {
    if (std::strcmp(entry.name, "..") == 0) return true;
  }
  return false;
}

// The subdirectories are listed whatever the mask, the files only when they match it.
uint16_t SearchDirectory() {
  if ((g_list.search_attributes & platform::AttrDirectory) != 0) {
    if (const uint16_t error = SearchPass("*.*", platform::AttrAnyFile, true)) return error;
  }
  const uint8_t file_attributes = static_cast<uint8_t>(g_list.search_attributes & ~platform::AttrDirectory);
  if (const uint16_t error = SearchPass(g_list.mask, file_attributes, false)) return error;
  if (!IsRoot(g_list.directory) && !HasParentEntry()) {
    platform::SearchRec parent;
    parent.name = "..";
    parent.attr = platform::AttrDirectory;
    if (!AddEntry(parent, false)) return DirListOutOfMemory;
  }
  return g_list.count == 0 ? DirListEmpty : DirListNoError;
}

void SortEntries() {
  if (g_list.sort != SortByName) return;
  std::sort(Entries().begin(), Entries().end(), [](const StoredEntry& a, const StoredEntry& b) {
    return Lower(a.name) < Lower(b.name);
  });
}

size_t FirstFileIndex() {
  for (size_t i = 0; i < g_list.count; ++i) {
    if (!IsDirectory(Entries()[i])) return i;
  }
  return 0;
}

unsigned MaxInsideHeight() {
  const unsigned border = (g_list.window_options & WinBordered) != 0 ? 1 : 0;
  const unsigned lowest = g_list.limits.bottom - border;
  return lowest >= g_list.inside.top ? lowest - g_list.inside.top + 1 : 1;
}

// The top-left corner stays; the inside takes one entry line's width and one row per entry.
void ResizeToEntries() {
  if ((g_list.dir_options & DirResizeToEntries) == 0 || (g_list.window_options & WinResizeable) == 0) return;
  const unsigned border = (g_list.window_options & WinBordered) != 0 ? 1 : 0;
  const unsigned rightmost = std::max<unsigned>(g_list.limits.right - border, g_list.inside.left);
  const unsigned right = std::min<unsigned>(g_list.inside.left + EntryLineWidth() - 1, rightmost);
  const unsigned rows = std::clamp<unsigned>(static_cast<unsigned>(g_list.count), 1, MaxInsideHeight());
  g_list.inside.right = static_cast<uint8_t>(right);
  g_list.inside.bottom = static_cast<uint8_t>(g_list.inside.top + rows - 1);
}

// The start file takes the highlight, scrolled into view as the movement keys would bring it.
void TakeStartEntry() {
  const std::string wanted = std::exchange(g_list.start_entry, {});
  if (wanted.empty()) return;
  for (size_t i = 0; i < g_list.count; ++i) {
    if (!IsDirectory(Entries()[i]) && wanted == Entries()[i].name) {
      g_list.highlight = i;
      g_list.choose_at_start = true;
      const size_t rows = g_list.inside.Height();
      if (i >= rows) g_list.top = i - rows + 1;
      return;
    }
  }
}

uint16_t ReadDirectory() {
  if (g_list.start_error != DirListNoError) return g_list.start_error;
  if (g_list.directory.size() > kMaxDirectoryLength) return DirListPathTooLong;
  g_list.count = 0;
  g_list.highlight = 0;
  g_list.top = 0;
  if (const uint16_t error = SearchDirectory()) {
    g_list.count = 0;
    return error;
  }
  SortEntries();
  g_list.highlight = FirstFileIndex();
  g_list.needs_reading = false;
  Hide();
  ResizeToEntries();
  TakeStartEntry();
  return DirListNoError;
}

// --- the run ---

void AnnounceError() {
  Sound(kErrorToneHz);
  Delay(kErrorToneMs);
  NoSound();
}

void EndRun(uint8_t command, uint16_t error = DirListNoError) {
  g_list.last_command = command;
  if (command == PickError) {
    g_list.last_error = error;
    AnnounceError();
  }
}

size_t VisibleRows() { return g_list.inside.Height(); }

void MoveHighlight(size_t index) {
  if (g_list.count == 0) return;
  index = std::min(index, g_list.count - 1);
  g_list.highlight = index;
  if (index < g_list.top) g_list.top = index;
  if (index >= g_list.top + VisibleRows()) g_list.top = index - VisibleRows() + 1;
  DrawEntries();
}

void PageUp() {
  const size_t rows = VisibleRows();
  g_list.top = g_list.top > rows ? g_list.top - rows : 0;
  MoveHighlight(g_list.highlight > rows ? g_list.highlight - rows : 0);
}

void PageDown() {
  const size_t rows = VisibleRows();
  const size_t last_top = g_list.count > rows ? g_list.count - rows : 0;
  g_list.top = std::min(g_list.top + rows, last_top);
  MoveHighlight(g_list.highlight + rows);
}

std::string ParentOf(std::string_view directory) {
  std::string parent(directory.substr(0, directory.size() - 1));  // without the closing "\"
  const size_t cut = parent.rfind('\\');
  parent.resize(cut == std::string::npos ? kRootLength : cut + 1);
  return parent;
}

// What a reading replaces, kept so that a directory that cannot be listed leaves the list as
// it was.
struct KeptListing {
  std::string directory;
  std::vector<StoredEntry> entries;
  size_t highlight = 0;
  size_t top = 0;
};

KeptListing KeepListing() {
  return {g_list.directory, {Entries().begin(), Entries().end()}, g_list.highlight, g_list.top};
}

void PutBack(const KeptListing& kept) {
  g_list.directory = kept.directory;
  std::copy(kept.entries.begin(), kept.entries.end(), g_list.store);
  g_list.count = kept.entries.size();
  g_list.highlight = kept.highlight;
  g_list.top = kept.top;
  g_list.needs_reading = false;
}

// The error line goes on the bottom row, which the window never covers, over whatever the
// program had written there; the next key puts that back.
void ClearErrorLine();

void ShowErrorLine(uint16_t error) {
  ClearErrorLine();
  uint8_t* memory = platform::DisplayMemoryB800();
  const uint8_t row = ScreenRows();
  g_list.error_row.clear();
  for (uint8_t column = 1; column <= ScreenColumns(); ++column) {
    if (const auto offset = CellOffset(row, column)) g_list.error_row.append(memory + *offset, memory + *offset + 2);
  }
  g_list.error_shown = true;
  std::string line = "Error " + std::to_string(error);
  line.resize(ScreenColumns(), ' ');
  FastWrite(line, row, 1, TextAttr());
}

void ClearErrorLine() {
  if (!g_list.error_shown) return;
  g_list.error_shown = false;
  uint8_t* memory = platform::DisplayMemoryB800();
  size_t at = 0;
  for (uint8_t column = 1; column <= ScreenColumns() && at + 1 < g_list.error_row.size(); ++column) {
    if (const auto offset = CellOffset(ScreenRows(), column)) {
      std::copy_n(g_list.error_row.begin() + static_cast<std::ptrdiff_t>(at), 2, memory + *offset);
      at += 2;
    }
  }
}

// Left to the list: a directory that cannot be listed (too many entries for the store, too
// deep for its files' paths to be whole, unreadable, gone) is not entered. Ending the run
// there would end the program and lose the person's place, so the list stays on the
// directory it showed, says the error on the bottom row until the next key, and sounds its
// error tone. Only the start directory, with nothing to go back to, ends the run.
void EnterDirectory(const StoredEntry& entry) {
  const std::string name = Upper(entry.name);
  const std::string next = name == ".." ? ParentOf(g_list.directory) : g_list.directory + name + "\\";
  KeptListing kept = KeepListing();
  g_list.directory = next;
  g_list.needs_reading = true;
  if (const uint16_t error = ReadDirectory()) {
    PutBack(kept);
    ShowErrorLine(error);
    AnnounceError();
    return;
  }
  Show();
}

void ChooseHighlighted() {
  if (g_list.count == 0) return;
  const StoredEntry& entry = Entries()[g_list.highlight];
  if (IsDirectory(entry)) return EnterDirectory(entry);
  EndRun(PickSelect);
}

constexpr uint8_t kEnter = 0x0D;
constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kScanHome = 0x47, kScanUp = 0x48, kScanPgUp = 0x49;
constexpr uint8_t kScanEnd = 0x4F, kScanDown = 0x50, kScanPgDn = 0x51;

// Left to the list: keys other than these do nothing, and the run goes on.
void TakeExtendedKey(uint8_t scan_code) {
  switch (scan_code) {
    case kScanUp: return MoveHighlight(g_list.highlight > 0 ? g_list.highlight - 1 : 0);
    case kScanDown: return MoveHighlight(g_list.highlight + 1);
    case kScanPgUp: return PageUp();
    case kScanPgDn: return PageDown();
    case kScanHome: return MoveHighlight(0);
    case kScanEnd: return MoveHighlight(g_list.count > 0 ? g_list.count - 1 : 0);
    default: return;
  }
}

void TakeKey(uint8_t key) {
  if (key == kEnter) return ChooseHighlighted();
  if (key == kEsc) return EndRun(PickQuit);
}

// The entry shown on a screen row (from 1), if there is one.
std::optional<size_t> EntryOnRow(uint8_t row) {
  const Rect& inside = g_list.inside;
  if (row < inside.top || row > inside.bottom) return std::nullopt;
  const size_t index = g_list.top + (row - inside.top);
  if (index >= g_list.count) return std::nullopt;
  return index;
}

// Left to the list: a notch of the wheel moves the highlight one entry, as a cursor key does.
void TurnWheel(int notches) {
  if (notches > 0) return MoveHighlight(g_list.highlight + static_cast<size_t>(notches));
  const auto up = static_cast<size_t>(-notches);
  MoveHighlight(g_list.highlight > up ? g_list.highlight - up : 0);
}

// Left to the list: a click on an entry's row highlights it, a double click chooses it as Enter
// would; elsewhere a click does nothing. Like a key, a click or a turn of the wheel takes the
// error line away.
void TakeMouse() {
  const int notches = TakeWheelNotches();
  const MouseClick click = TakeClick();
  if (notches == 0 && click.kind == NoClick) return;
  ClearErrorLine();
  if (notches != 0) TurnWheel(notches);
  if (click.kind == NoClick) return;
  const std::optional<size_t> entry = EntryOnRow(click.row);
  if (!entry) return;
  MoveHighlight(*entry);
  if (click.kind == DoubleClick) ChooseHighlighted();
}

// One turn of the run: a key, or else what the mouse did. The key test lets the machine's time
// pass and its host act, which is when the host feeds the mouse too.
void TakeInput() {
  if (!KeyPressed()) return TakeMouse();
  ClearErrorLine();
  const uint8_t key = ReadKey();
  if (key == 0) return TakeExtendedKey(ReadKey());
  TakeKey(key);
}

std::string StartDirectory(uint16_t& error) {
  std::string path;
  error = platform::DosCurrentDir(0, path);
  if (error != platform::DosOk) return {};
  if (path.empty() || path.back() != '\\') path += '\\';
  return Upper(path);
}

}  // namespace

void InitDirListModule() { g_list = {}; }

bool CreateDirList(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, const ColorSet& colors,
                   uint32_t window_options, uint32_t store_size) {
  if (g_list.created) CloseDirList();
  g_list = {};
  const uint32_t copy_bytes = ScreenCopyBytes();
  auto* screen_copy = static_cast<uint8_t*>(platform::GetMem(copy_bytes));
  if (screen_copy == nullptr) {
    g_list.create_status = CreateOutOfMemory;
    return false;
  }
  std::memset(screen_copy, 0, copy_bytes);
  const int32_t largest = platform::MaxAvail();
  const uint32_t bytes = std::min({store_size, platform::kMaxHeapBlock, largest > 0 ? static_cast<uint32_t>(largest) : 0u});
  const size_t capacity = bytes / sizeof(StoredEntry);
  void* block = capacity == 0 ? nullptr : platform::GetMem(static_cast<uint32_t>(capacity * sizeof(StoredEntry)));
  if (block == nullptr) {
    platform::FreeMem(screen_copy, copy_bytes);
    g_list.create_status = CreateOutOfMemory;
    return false;
  }
  g_list.saved.cells = screen_copy;
  g_list.saved.bytes = copy_bytes;
  g_list.store = static_cast<StoredEntry*>(block);
  std::uninitialized_default_construct_n(g_list.store, capacity);
  g_list.store_bytes = static_cast<uint32_t>(capacity * sizeof(StoredEntry));
  g_list.capacity = capacity;
  g_list.colors = colors;
  g_list.window_options = window_options;
  g_list.inside = {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
  g_list.directory = StartDirectory(g_list.start_error);
  g_list.start_entry = platform::DosStartEntry();
  g_list.created = true;
  return true;
}

uint16_t CreateStatus() { return g_list.create_status; }

void SetPositionLimits(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom) {
  g_list.limits = {left, top, right, bottom};
}

void SetItemMargins(uint8_t left, uint8_t right) {
  g_list.margin_left = left;
  g_list.margin_right = right;
}

void AddDirOptions(uint16_t options) { g_list.dir_options |= options; }

void SetHeader(bool full_path, uint8_t blanks, uint8_t max_width, uint8_t place) {
  g_list.header = {true, full_path, blanks, max_width, place};
}

void SetSortOrder(uint8_t order) { g_list.sort = order; }

void SetLineFormat(std::string_view dir_marker, std::string_view date_picture, std::string_view time_picture) {
  g_list.dir_marker = dir_marker;
  g_list.date_picture = date_picture;
  g_list.time_picture = time_picture;
}

void SetFileMask(std::string_view mask, uint8_t search_attributes) {
  g_list.mask = Upper(mask);
  g_list.search_attributes = search_attributes;
  g_list.needs_reading = true;
}

void RunDirList() {
  g_list.last_command = PickNone;
  if (!g_list.created) return EndRun(PickError, DirListOutOfMemory);
  if (g_list.needs_reading) {
    if (const uint16_t error = ReadDirectory()) return EndRun(PickError, error);
  }
  Show();
  // The host's start file is chosen as if Enter had been pressed on it.
  if (std::exchange(g_list.choose_at_start, false)) return EndRun(PickSelect);
  FlushMouse();
  while (g_list.last_command == PickNone) TakeInput();
}

uint8_t GetLastCommand() { return g_list.last_command; }

uint16_t TakeLastError() {
  const uint16_t error = g_list.last_error;
  g_list.last_error = DirListNoError;
  return error;
}

std::string GetSelectedName() {
  if (!g_list.created || g_list.count == 0) return {};
  return Upper(Entries()[g_list.highlight].name).substr(0, kMaxNameLength);
}

std::string GetSelectedPath() {
  const std::string name = GetSelectedName();
  if (name.empty()) return {};
  return (g_list.directory + name).substr(0, kDosPathLimit);
}

std::string ListDirectory() { return g_list.directory; }

void RedrawFrame() {
  if (g_list.shown) DrawFrame();
}

void CloseDirList() {
  if (!g_list.created) return;
  Hide();
  std::destroy_n(g_list.store, g_list.capacity);
  platform::FreeMem(g_list.store, g_list.store_bytes);
  platform::FreeMem(g_list.saved.cells, g_list.saved.bytes);
  g_list = {};
}

}  // namespace toolkit
