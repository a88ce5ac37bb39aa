#pragma once
// The 8.3 view of host names: which host names show as themselves, the NAME~N.EXT aliases of
// the others, DOS name parsing and wildcard matching. Pure functions over strings, so the name
// mapping can be checked (and fuzzed) without a drive.
#include <array>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Host name -> 8.3 name, for one host directory.
using ShortNameMap = std::map<std::string, std::string>;

// True when the host name is already a valid 8.3 name (ignoring case): no leading dot, at most
// one dot, 1 to 8 characters before it, 1 to 3 after it, only characters DOS allows in names.
bool IsShortName(std::string_view host_name);

// Gives every host name of one directory a unique 8.3 name. Names in earlier that are still
// listed keep the name they had (aliases stay fixed for the run). Then, in sorted host-name
// order, valid 8.3 names take themselves in upper case unless that is taken, and every other
// name gets the next free alias. A name that cannot be given one (over ten million aliases of
// one stem) is left out of the result and so is invisible to DOS.
ShortNameMap AssignShortNames(std::span<const std::string> host_names, const ShortNameMap& earlier = {});

// The same mapping as a list: the 8.3 name of each host name in input order ("" when none).
std::vector<std::string> ShortNames(std::span<const std::string> host_names);

// Upper-cases ASCII letters; every other byte is kept.
std::string UpperAscii(std::string_view text);

// Turns one component of a DOS path into the form a look-up compares: upper case, the name cut
// to 8 characters and the extension to 3 as DOS cuts them, a trailing dot dropped. False for a
// component DOS would refuse (empty name, a second dot, a character not allowed in names).
// With wildcards allowed, "*" and "?" count as name characters.
bool NormalizeDosComponent(std::string_view component, bool allow_wildcards, std::string& out);

// A search pattern in the fixed 11-character form: 8 name and 3 extension positions, "*"
// expanded to "?" up to the end of its part, the rest blank.
using FcbName = std::array<char, 11>;
FcbName ToFcbName(std::string_view normalized);
bool FcbMatches(const FcbName& pattern, const FcbName& name);
// Whether a normalized 8.3 name (or "." / "..") matches a normalized pattern.
bool WildcardMatches(std::string_view pattern, std::string_view name);

}  // namespace platform
