/*
 * Turns the viewer's report of how it ended into one line of text, empty for an ending other than
 * the two list failures. The wording for a list error comes from a table searched by code. Only
 * when memory ran out and the directory is known is that directory searched again, to put a count
 * beside the heap size. Nothing is kept between calls.
 */
#include "host/cli/ending.h"

#include "platform/dos.h"
#include "platform/machine.h"

namespace host {

namespace {

constexpr uint16_t kOutOfMemory = 8;
constexpr uint16_t kNothingListed = 18;
constexpr uint16_t kPathTooLong = 1000;

struct Meaning {
  uint16_t code;
  const char* text;
};

// The list's own codes and the DOS codes its directory search can give.
constexpr Meaning kListErrors[] = {
    {2, "file not found: the directory went away while it was listed"},
    {3, "path not found: the directory is not there"},
    {4, "too many open files"},
    {5, "access denied: the directory cannot be read"},
    {kOutOfMemory, "not enough memory for the directory's entries"},
    {15, "invalid drive"},
    {kNothingListed, "nothing to list: the directory is empty, or none of it can be read"},
    {21, "drive not ready"},
    {kPathTooLong, "the directory's path is too long for DOS, which names files in 79 characters"},
};

// The entries the list would have held, counted as DOS finds them, its own "." left out.
size_t EntriesOf(platform::Machine& machine, const std::string& directory) {
  // The search calls take no machine argument, so the scope has to be set before the first one and
  // outlast the last.
  size_t count = 0;
  const platform::MachineScope scope(machine);
  platform::SearchRec rec;
  // The pattern is appended as is, so directory must already end in its separator. Any result but
  // DosOk ends the count; a failing first search gives 0.
  for (uint16_t result = platform::FindFirst(directory + "*.*", platform::AttrAnyFile, rec);
       result == platform::DosOk; result = platform::FindNext(rec)) {
    if (rec.name != ".") ++count;
  }
  return count;
}

}  // namespace

std::string ListErrorMeaning(uint16_t code) {
  for (const Meaning& meaning : kListErrors) {
    if (meaning.code == code) return meaning.text;
  }
  // A code outside the table still gets a text: 19 gives "DOS error 19".
  return "DOS error " + std::to_string(code);
}

std::string EndingLine(const viewer::EndingReport& ending, platform::Machine& machine, uint32_t heap_kb) {
  const std::string heap = "--heap-kb is " + std::to_string(heap_kb);
  switch (ending.how) {
    case viewer::EndedListNotCreated:
      return "retroview: the directory list could not be made: Status " + std::to_string(ending.code) +
             " (not enough memory for the list; " + heap + ")";
    case viewer::EndedListError: {
      std::string meaning = ListErrorMeaning(ending.code);
      // With no directory to count, the table's general text for code 8 stays.
      if (ending.code == kOutOfMemory && !ending.directory.empty()) {
        meaning = "not enough memory for " + std::to_string(EntriesOf(machine, ending.directory)) + " entries; " + heap;
      }
      return "retroview: the directory list failed: Error " + std::to_string(ending.code) + " (" + meaning + ")";
    }
    default:
      return {};
  }
}

}  // namespace host
