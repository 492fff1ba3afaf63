// What the JSON library says of a faulty text, put as the emulator's files
// put it: "line 3, column 5" and a reason that says what to do.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace hostemu {

struct JsonFault {
  std::string place;   // "line 3, column 5"
  std::string reason;  // without the library's prefix and place
};

// position: the characters the library had read when it stopped, for faults
// the library gives no place of its own (a number beyond a double's range).
JsonFault describeJsonFault(const nlohmann::json::exception &error, std::string_view text, size_t position);

}  // namespace hostemu
