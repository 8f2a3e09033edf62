#include "support/keyscript.h"

#include <map>
#include <stdexcept>

#include "tui/keys.h"

namespace testing_support {

std::vector<std::string> keyscript(std::string_view script) {
  namespace scan = tui::scan;
  static const std::map<std::string, int, std::less<>> kScan{
      {"Brk", scan::BREAK},        {"Home", scan::HOME},    {"Up", scan::UP},
      {"PgUp", scan::PGUP},        {"Left", scan::LEFT},    {"Right", scan::RIGHT},
      {"End", scan::END},          {"Down", scan::DOWN},    {"PgDn", scan::PGDN},
      {"Ins", scan::INS},          {"Del", scan::DEL},      {"CLeft", scan::CTRLLEFT},
      {"CRight", scan::CTRLRIGHT}, {"CEnd", scan::CTRLEND}, {"CPgDn", scan::CTRLPGDN},
      {"CHome", scan::CTRLHOME},   {"F1", scan::F1},        {"F10", scan::F10},
      {"F11", scan::F11},          {"F12", scan::F12},      {"ShTab", scan::SHIFTTAB}};
  std::vector<std::string> out;
  while (!script.empty()) {
    const auto close = script.find('>');
    if (script[0] == '<' && close != std::string_view::npos) {
      const std::string_view name = script.substr(1, close - 1);
      if (name == "idle") {
        out.emplace_back();
      } else {
        const auto it = kScan.find(name);
        if (it == kScan.end()) throw std::invalid_argument("no key <" + std::string(name) + ">");
        out.push_back(tui::EXTENDEDKEY(it->second));
      }
      script.remove_prefix(close + 1);
    } else {
      out.emplace_back(1, script[0]);
      script.remove_prefix(1);
    }
  }
  return out;
}

}  // namespace testing_support
