// Key scripts for the tests: plain bytes are typed one key each, <Name> is an extended key or
// Ctrl+Break (<Brk>), and <idle> is a moment with no further key waiting.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// The keys of a script in order, an empty string for each <idle>. An unknown <Name> throws
// std::invalid_argument.
std::vector<std::string> keyscript(std::string_view script);

}  // namespace testing_support
