/*
 * Reads and writes the preference file laid out in the header. parsePreferences parses the JSON
 * and walks it through readDocument, readContainer and readValue; each stops at the first fault
 * and hands it back as a Damage at a JSON pointer, and only a wholly sound file replaces out.
 * formatPreferences builds the text by hand in the layout the JSON library would give, ids and
 * keys sorted by their text and floats written by appendNumberText.
 */
#include "files/preferences_file.h"

#include "files/json_document.h"
#include "files/json_numbers.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>

namespace hostemu {
namespace {

constexpr int kVersion = 1;

using nlohmann::json;

// A damaged file: the first thing wrong with it, at the member it concerns.
struct Damage {
  std::string where;  // a JSON pointer, "/plugins/1061771/1100"
  std::string what;
};

// A key of the file: a whole number in its one written form, so that the file
// we write back says the same.
std::optional<int32_t> parseKey(const std::string &text) {
  int32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The round trip through to_string refuses every other spelling of the same number: "05", "-0",
  // "+5" and " 5" all fail, so each key has one text.
  if (error != std::errc() || end != text.data() + text.size() || std::to_string(value) != text)
    return std::nullopt;
  return value;
}

std::optional<int32_t> int32FromJson(const json &value) {
  constexpr int64_t lowest = std::numeric_limits<int32_t>::min(), highest = std::numeric_limits<int32_t>::max();
  // The library keeps unsigned and signed integers apart, so each is range-checked in its own
  // type: 3000000000 fails, and so does 1.0, which is not an integer.
  if (value.is_number_unsigned()) {
    if (value.get<uint64_t>() > uint64_t(highest))
      return std::nullopt;
    return static_cast<int32_t>(value.get<uint64_t>());
  }
  if (!value.is_number_integer() || value.get<int64_t>() < lowest || value.get<int64_t>() > highest) {
    return std::nullopt;
  }
  return static_cast<int32_t>(value.get<int64_t>());
}

std::optional<Damage> readValue(const json &typed, const std::string &where, ContainerValue &out) {
  // Both {} and {"bool": true, "int": 1} fail here: a key holds exactly one member.
  if (!typed.is_object() || typed.size() != 1) {
    return Damage{where, "a key holds exactly one typed value: {\"bool\": ...}, {\"float\": ...} or {\"int\": ...}"};
  }
  const std::string &type = typed.begin().key();
  const json &value = typed.begin().value();
  if (type == "bool") {
    if (!value.is_boolean())
      return Damage{where + "/bool", "expected true or false"};
    out = value.get<bool>();
  } else if (type == "float") {
    std::optional<double> number = numberFromJson(value);
    if (!number)
      return Damage{where + "/float", "expected a number, \"NaN\", \"Infinity\" or \"-Infinity\""};
    out = *number;
  } else if (type == "int") {
    std::optional<int32_t> number = int32FromJson(value);
    if (!number)
      return Damage{where + "/int", "expected a whole number from -2147483648 to 2147483647"};
    out = *number;
  } else {
    // The pointer names the unknown type itself, such as /plugins/7/1100/string.
    return Damage{where + "/" + type, "unknown value type \"" + type + "\" (bool, float or int)"};
  }
  return std::nullopt;
}

std::optional<Damage> readContainer(const json &keys, const std::string &where, HostContainer &out) {
  if (!keys.is_object())
    return Damage{where, "expected an object of keys"};
  for (const auto &[keyText, typed] : keys.items()) {
    std::optional<int32_t> key = parseKey(keyText);
    if (!key)
      return Damage{where + "/" + keyText, "a key must be a whole number"};
    ContainerValue value;
    if (auto damage = readValue(typed, where + "/" + keyText, value))
      return damage;
    // parseKey takes one text per number, so two distinct member names never map to the same key.
    out.values.emplace(*key, value);
  }
  return std::nullopt;
}

std::optional<Damage> readDocument(const json &document, PluginContainers &out) {
  if (!document.is_object())
    return Damage{"", "expected an object with \"version\" and \"plugins\""};
  // Unknown members are refused before the version is looked at, so a misspelt member is the fault
  // reported.
  for (const auto &[name, value] : document.items()) {
    if (name != "version" && name != "plugins")
      return Damage{"/" + name, "unknown member"};
  }
  auto version = document.find("version");
  if (version == document.end())
    return Damage{"", "\"version\" is missing"};
  // Refuses 1.0 and "1" as well as 2: the version must be the integer 1.
  if (!version->is_number_integer() || version->get<int64_t>() != kVersion) {
    return Damage{"/version", "version " + version->dump() + " is not supported (expected 1)"};
  }
  auto plugins = document.find("plugins");
  if (plugins == document.end())
    return std::nullopt;
  if (!plugins->is_object())
    return Damage{"/plugins", "expected an object of plug-in ids"};
  for (const auto &[idText, keys] : plugins->items()) {
    std::optional<int32_t> id = parseKey(idText);
    const std::string where = "/plugins/" + idText;
    if (!id)
      return Damage{where, "a plug-in id must be a whole number"};
    HostContainer container;
    container.id = *id;
    if (auto damage = readContainer(keys, where, container))
      return damage;
    out.emplace(*id, std::move(container));
  }
  return std::nullopt;
}

// The members of an object in the order the JSON library writes them:
// by their text, so that files written before read the same.
template <typename Map>
std::vector<std::pair<std::string, const typename Map::mapped_type *>> byText(const Map &members) {
  // Sorted by decimal text, not by value: ids 10, 9 and -1 come out as "-1", "10", "9". The
  // pointers stay valid only while members is unchanged.
  std::vector<std::pair<std::string, const typename Map::mapped_type *>> sorted;
  for (const auto &[id, value] : members)
    sorted.emplace_back(std::to_string(id), &value);
  std::sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  return sorted;
}

void appendTypedValue(std::string &out, const ContainerValue &value) {
  out += "{\n        \"";
  if (const bool *b = std::get_if<bool>(&value)) {
    out += "bool\": ";
    out += *b ? "true" : "false";
  } else if (const double *f = std::get_if<double>(&value)) {
    out += "float\": ";
    // Written as json_numbers.h writes floats, so the value reads back bit for bit.
    appendNumberText(out, *f);
  } else {
    out += "int\": ";
    out += std::to_string(std::get<int32_t>(value));
  }
  out += "\n      }";
}

}  // namespace

std::string parsePreferences(std::string_view text, const std::filesystem::path &file, PluginContainers &out) {
  // Cleared first and filled only by the final move, so any failure leaves out empty.
  out.clear();
  JsonDocumentRead read = parseJsonDocument(text);
  if (read.fault)
    return file.string() + ": " + read.fault->place + ": not valid JSON: " + read.fault->reason;
  PluginContainers plugins;
  if (std::optional<Damage> damage = readDocument(read.document, plugins)) {
    // An empty pointer stands for the whole document.
    std::string where = damage->where.empty() ? "top level" : damage->where;
    return file.string() + ": at " + where + ": " + damage->what;
  }
  out = std::move(plugins);
  return {};
}

// Laid out as the JSON library lays out a document with an indent of two,
// floats written by the standard library's shortest form.
std::string formatPreferences(const PluginContainers &plugins) {
  // "plugins" comes before "version" because keys sort by byte. With no plug-ins the text is
  // {"plugins": {}, "version": 1} across four lines.
  std::string out = "{\n  \"plugins\": {";
  bool firstPlugin = true;
  for (const auto &[id, container] : byText(plugins)) {
    out += firstPlugin ? "\n    \"" : ",\n    \"";
    firstPlugin = false;
    out += id;
    out += "\": {";
    bool firstKey = true;
    for (const auto &[key, value] : byText(container->values)) {
      out += firstKey ? "\n      \"" : ",\n      \"";
      firstKey = false;
      out += key;
      out += "\": ";
      appendTypedValue(out, *value);
    }
    // A container with no keys is written as {} on its id's line.
    out += firstKey ? "}" : "\n    }";
  }
  out += firstPlugin ? "},\n" : "\n  },\n";
  out += "  \"version\": " + std::to_string(kVersion) + "\n}\n";
  return out;
}

}  // namespace hostemu
