/*
 * Turns service arguments into JSON for journal entries: vectors become arrays of three numbers
 * through jsonFromNumber, texts pass through validUtf8, and object arrays become their "array#N"
 * name. Each pointer form gives JSON null for a null pointer.
 */
#include "abi/journal_values.h"

#include "abi/object_array_handle.h"
#include "abi/string_handle.h"
#include "files/json_numbers.h"
#include "files/utf8.h"

#include <string>

namespace hostemu {

nlohmann::json jsonVector(const HostVector &value) {
  return nlohmann::json::array({jsonFromNumber(value.x), jsonFromNumber(value.y), jsonFromNumber(value.z)});
}

nlohmann::json jsonVector(const HostVector *value) {
  return value ? jsonVector(*value) : nlohmann::json();
}

nlohmann::json jsonText(const HostString *text) {
  // Null is tested first, so a null string journals as null rather than as the empty text textOf
  // would give.
  return text ? nlohmann::json(validUtf8(textOf(text))) : nlohmann::json();
}

nlohmann::json jsonText(const char *text) {
  return text ? nlohmann::json(validUtf8(text)) : nlohmann::json();
}

nlohmann::json jsonArray(const HostObjectArray *array) {
  return array ? nlohmann::json("array#" + std::to_string(array->serial)) : nlohmann::json();
}

}  // namespace hostemu
