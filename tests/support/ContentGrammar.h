#pragma once
// A strict check of PDF content-stream grammar for the content our writers
// produce. Peer tools accept bad content silently, so tests run written
// streams through this: every operator must be known and get the number
// and kinds of operands it takes; a path runs from m or re to a painting
// operator (or n) with only path operators (and a clip) between; text
// operators stand inside BT/ET; q/Q and BT/ET are balanced and not
// interleaved. It has its own tokenizer, independent of the engine's.

#include <string>
#include <string_view>
#include <vector>

namespace orivant::test {

// One message per fault ("offset N: ..."); empty for well-formed content.
std::vector<std::string> CheckContentGrammar(std::string_view AContent);

// The operators in order (operands dropped), for tests that look at what
// was written rather than how it was spelled.
std::vector<std::string> ContentOperators(std::string_view AContent);

}  // namespace orivant::test
