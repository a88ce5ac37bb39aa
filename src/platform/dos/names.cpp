#include "platform/dos/names.h"

#include <algorithm>
#include <set>

namespace platform {

namespace {

constexpr size_t kNameLength = 8;
constexpr size_t kExtensionLength = 3;
// "~" and the number share the 8 name positions with the stem.
constexpr size_t kMaxAliasDigits = kNameLength - 1;

bool IsDosNameChar(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool IsWildcard(char c) { return c == '*' || c == '?'; }

char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

size_t DigitCount(uint32_t n) {
  size_t digits = 1;
  while (n >= 10) {
    n /= 10;
    ++digits;
  }
  return digits;
}

// The characters an alias keeps of a piece of a host name: spaces and dots go, letters are
// upper-cased, a character DOS does not allow becomes "_", and a non-ASCII character (a UTF-8
// sequence) becomes one "_".
std::string AliasCharacters(std::string_view piece) {
  std::string out;
  for (const char ch : piece) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == ' ' || c == '.') continue;
    if (c >= 0x80) {
      if ((c & 0xC0) != 0x80) out += '_';
      continue;
    }
    out += IsDosNameChar(c) ? UpperChar(ch) : '_';
  }
  return out;
}

struct AliasStem {
  std::string base;
  std::string extension;
};

// Leading dots (".profile") are dropped; the extension is the part after the last dot, as in
// "archive.tar.gz" -> ARCHIV~1.GZ.
AliasStem StemOf(std::string_view host_name) {
  const size_t start = std::min(host_name.find_first_not_of('.'), host_name.size());
  const std::string_view rest = host_name.substr(start);
  const size_t last_dot = rest.rfind('.');
  AliasStem stem;
  if (last_dot == std::string_view::npos) {
    stem.base = AliasCharacters(rest);
  } else {
    stem.base = AliasCharacters(rest.substr(0, last_dot));
    stem.extension = AliasCharacters(rest.substr(last_dot + 1)).substr(0, kExtensionLength);
  }
  return stem;
}

// The names already given out in one directory, with the alias numbers in use per stem
// prefix, so that a new alias takes the highest number in use plus one.
class TakenNames {
 public:
  bool Has(const std::string& name) const { return names_.count(name) != 0; }

  void Add(const std::string& name) {
    names_.insert(name);
    std::string prefix;
    uint32_t number = 0;
    size_t digits = 0;
    if (ParseAlias(name, prefix, number, digits)) {
      uint32_t& highest = highest_[prefix][digits];
      highest = std::max(highest, number);
    }
  }

  // The next alias for the stem, or "" when its numbers are used up.
  std::string NextAlias(const AliasStem& stem) const {
    uint32_t highest = 0;
    for (size_t digits = 1; digits <= kMaxAliasDigits; ++digits) {
      const auto by_prefix = highest_.find(stem.base.substr(0, kMaxAliasDigits - digits));
      if (by_prefix == highest_.end()) continue;
      const auto by_digits = by_prefix->second.find(digits);
      if (by_digits != by_prefix->second.end()) highest = std::max(highest, by_digits->second);
    }
    const uint32_t number = highest + 1;
    const size_t digits = DigitCount(number);
    if (digits > kMaxAliasDigits) return {};
    std::string alias = stem.base.substr(0, kMaxAliasDigits - digits) + "~" + std::to_string(number);
    if (!stem.extension.empty()) alias += "." + stem.extension;
    return alias;
  }

 private:
  // "PREFIX~N" or "PREFIX~N.EXT" with N a number of 1 to 7 digits without leading zero.
  static bool ParseAlias(std::string_view name, std::string& prefix, uint32_t& number, size_t& digits) {
    const std::string_view stem = name.substr(0, name.find('.'));
    const size_t tilde = stem.rfind('~');
    if (tilde == std::string_view::npos) return false;
    const std::string_view number_text = stem.substr(tilde + 1);
    if (number_text.empty() || number_text.size() > kMaxAliasDigits || number_text[0] == '0') return false;
    number = 0;
    for (const char c : number_text) {
      if (c < '0' || c > '9') return false;
      number = number * 10 + static_cast<uint32_t>(c - '0');
    }
    prefix = std::string(stem.substr(0, tilde));
    digits = number_text.size();
    return true;
  }

  std::set<std::string> names_;
  std::map<std::string, std::map<size_t, uint32_t>> highest_;
};

}  // namespace

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperChar(c);
  return out;
}

bool IsShortName(std::string_view host_name) {
  if (host_name.empty() || host_name[0] == '.') return false;
  const size_t dot = host_name.find('.');
  const std::string_view base = host_name.substr(0, dot);
  if (base.size() > kNameLength) return false;
  if (dot != std::string_view::npos) {
    const std::string_view extension = host_name.substr(dot + 1);
    if (extension.empty() || extension.size() > kExtensionLength) return false;
    if (extension.find('.') != std::string_view::npos) return false;
  }
  return std::all_of(host_name.begin(), host_name.end(), [](char c) {
    return c == '.' || IsDosNameChar(static_cast<unsigned char>(c));
  });
}

ShortNameMap AssignShortNames(std::span<const std::string> host_names, const ShortNameMap& earlier) {
  // Sorted host-name order makes the numbering independent of the order the host lists the
  // directory in, so the same tree gives the same aliases on every run.
  std::vector<std::string> sorted(host_names.begin(), host_names.end());
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());

  ShortNameMap result;
  TakenNames taken;
  auto give = [&](const std::string& host, const std::string& dos) {
    result[host] = dos;
    taken.Add(dos);
  };
  for (const std::string& host : sorted) {
    const auto kept = earlier.find(host);
    if (kept != earlier.end() && !kept->second.empty() && !taken.Has(kept->second)) give(host, kept->second);
  }
  // Valid names claim themselves before any alias is made, so an alias never pushes a real
  // 8.3 name aside; of names differing only in case the first in sorted order keeps its own.
  for (const std::string& host : sorted) {
    if (result.count(host) != 0 || !IsShortName(host)) continue;
    const std::string upper = UpperAscii(host);
    if (!taken.Has(upper)) give(host, upper);
  }
  for (const std::string& host : sorted) {
    if (result.count(host) != 0) continue;
    const std::string alias = taken.NextAlias(StemOf(host));
    if (!alias.empty()) give(host, alias);
  }
  return result;
}

std::vector<std::string> ShortNames(std::span<const std::string> host_names) {
  const ShortNameMap map = AssignShortNames(host_names);
  std::vector<std::string> out;
  out.reserve(host_names.size());
  for (const std::string& host : host_names) {
    const auto found = map.find(host);
    out.push_back(found == map.end() ? std::string() : found->second);
  }
  return out;
}

bool NormalizeDosComponent(std::string_view component, bool allow_wildcards, std::string& out) {
  const size_t dot = component.find('.');
  const std::string_view base = component.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : component.substr(dot + 1);
  if (base.empty() || extension.find('.') != std::string_view::npos) return false;
  auto allowed = [allow_wildcards](char c) {
    return IsDosNameChar(static_cast<unsigned char>(c)) || (allow_wildcards && IsWildcard(c));
  };
  if (!std::all_of(base.begin(), base.end(), allowed)) return false;
  if (!std::all_of(extension.begin(), extension.end(), allowed)) return false;
  // DOS cuts an over-long name or extension instead of refusing it.
  out = UpperAscii(base.substr(0, kNameLength));
  if (!extension.empty()) out += "." + UpperAscii(extension.substr(0, kExtensionLength));
  return true;
}

FcbName ToFcbName(std::string_view normalized) {
  FcbName fcb;
  fcb.fill(' ');
  if (normalized == "." || normalized == "..") {
    std::copy(normalized.begin(), normalized.end(), fcb.begin());
    return fcb;
  }
  const size_t dot = normalized.find('.');
  const std::string_view base = normalized.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : normalized.substr(dot + 1);
  auto fill = [&fcb](std::string_view part, size_t first, size_t length) {
    for (size_t i = 0; i < length && i < part.size(); ++i) {
      if (part[i] == '*') {
        std::fill(fcb.begin() + static_cast<std::ptrdiff_t>(first + i),
                  fcb.begin() + static_cast<std::ptrdiff_t>(first + length), '?');
        return;
      }
      fcb[first + i] = part[i];
    }
  };
  fill(base, 0, kNameLength);
  fill(extension, kNameLength, kExtensionLength);
  return fcb;
}

bool FcbMatches(const FcbName& pattern, const FcbName& name) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  }
  return true;
}

bool WildcardMatches(std::string_view pattern, std::string_view name) {
  // A lone "*" is read as "*.*": a program that asks for every name means every name, not
  // only the ones without an extension, which the fixed-form rule alone would give.
  if (pattern == "*") pattern = "*.*";
  return FcbMatches(ToFcbName(pattern), ToFcbName(name));
}

}  // namespace platform
