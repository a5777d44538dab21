#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// `text` in single quotes for a one-line message: a quote or a backslash in it
// is escaped with a backslash, and a control character or a byte that is not
// UTF-8 is written as \n, \t, \r or \xHH, so that the name stays on its line
// and nothing in it reaches the terminal as a command. Past `most` bytes only
// its start and end are kept, with the number of bytes left out between, so
// that a line with it still ends in its reason.
std::string Quoted(std::string_view text, std::size_t most = 512);

}  // namespace platform
