/*
 * Keeps every console line in order and shows each one to the sink first when one is set;
 * writeJsonLines dumps the kept lines, one JSON object a line.
 */
#include "core/host_console.h"

#include <nlohmann/json.hpp>

#include <ostream>

namespace hostemu {

void Console::write(ConsoleLine line) {
  if (sink_)
    sink_(line);
  lines_.push_back(std::move(line));
}

void Console::writeJsonLines(std::ostream &out) const {
  for (const ConsoleLine &l : lines_) {
    out << nlohmann::json{{"text", l.text},
                          {"file", l.file},
                          {"line", l.line},
                          {"audience", l.audience},
                          {"meta", l.meta}}
               .dump()
        << '\n';
  }
}

}  // namespace hostemu
