#pragma once
// A host's look at the fields of a traced event.
#include <initializer_list>
#include <optional>
#include <string_view>
#include <variant>

#include "platform/trace.h"

namespace host {

// The value of the field called name when it holds a T; nothing when no such field does.
template <typename T>
std::optional<T> FieldOf(std::initializer_list<platform::TraceField> fields, std::string_view name) {
  for (const platform::TraceField& field : fields) {
    if (field.name != name) continue;
    if (const T* value = std::get_if<T>(&field.value)) return *value;
  }
  return std::nullopt;
}

}  // namespace host
