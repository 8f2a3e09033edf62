#include "tui/term/families.h"

#include <cstdlib>
#include <string>

namespace tui::term {

const TermFamily& FINDFAMILY(std::string_view term) {
  for (const TermFamily& f : FAMILIES) {
    if (!term.starts_with(f.termprefix)) continue;
    if (!f.environment.empty() && std::getenv(std::string(f.environment).c_str()) == nullptr) {
      continue;
    }
    return f;
  }
  return FAMILIES.back();
}

}  // namespace tui::term
