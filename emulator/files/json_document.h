// A small JSON text (preferences) as a document, its numbers read exactly
// by the standard library rather than by the C runtime the JSON library
// calls, so that every build reads the same bits.
#pragma once

#include "files/json_errors.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace hostemu {

struct JsonDocumentRead {
  nlohmann::json document;
  std::optional<JsonFault> fault;  // when set, document is incomplete
};

JsonDocumentRead parseJsonDocument(std::string_view text);

}  // namespace hostemu
