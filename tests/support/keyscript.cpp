/*
 * Eats the script from the front, one key a pass, and looks <Name> up in tui::KEYNAMES.
 */
#include "support/keyscript.h"

#include <algorithm>
#include <stdexcept>

#include "tui/keys.h"

namespace testing_support {

std::vector<std::string> keyscript(std::string_view script) {
  std::vector<std::string> out;
  while (!script.empty()) {
    const auto close = script.find('>');
    // A '<' with no '>' anywhere after it is typed as a plain byte.
    if (script[0] == '<' && close != std::string_view::npos) {
      // For "<idle>", close is 5, so the name is the 4 characters from index 1.
      const std::string_view name = script.substr(1, close - 1);
      if (name == "idle") {
        out.emplace_back();
      } else {
        const auto* it = std::find_if(tui::KEYNAMES.begin(), tui::KEYNAMES.end(),
                                      [name](const tui::KeyName& k) { return k.name == name; });
        if (it == tui::KEYNAMES.end()) {
          throw std::invalid_argument("no key <" + std::string(name) + ">");
        }
        out.push_back(tui::EXTENDEDKEY(it->scancode));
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
