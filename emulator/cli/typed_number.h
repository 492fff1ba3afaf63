// A number as a user types it on the command line or in a script: read
// exactly (std::from_chars), and when it is not one, a line that says what
// is wrong with it and how to write it.
#pragma once

#include <string>
#include <string_view>

namespace hostemu::cli {

enum class TypedNumber {
  number,      // value holds it
  outOfRange,  // a number, but beyond what a double holds (1e400) or so small it reads as 0 (1e-400)
  notNumber,   // problem says why
};

struct TypedNumberRead {
  TypedNumber kind = TypedNumber::notNumber;
  double value = 0.0;
  std::string problem;  // notNumber: what is wrong, and how to write it
};

TypedNumberRead readTypedNumber(std::string_view typed);

}  // namespace hostemu::cli
