#pragma once
// Opening web addresses in the user's browser.
//
// Only an absolute http or https address with a host is ever handed on:
// addresses come from a file beside the program and from a network reply,
// and a "file:", "javascript:" or bare-path address would make the desktop
// run or show local things instead of a web page.

#include <functional>
#include <string>
#include <string_view>

namespace orivant::platform {

// True for an absolute http or https address (any letter case) with a
// non-empty host, written as a URL should be (no blanks or control
// characters); false for everything else.
bool IsWebAddress(std::string_view address);

// Opens the address when IsWebAddress accepts it and answers true; anything
// else is refused (false) and nothing runs.
bool OpenWebAddress(std::string_view address);

// Replaces what opening means (tests record the addresses this way); an
// empty handler puts the default back, which asks the desktop to open the
// address. Returns the previous handler. Main thread only.
using UrlOpenHandler = std::function<void(const std::string&)>;
UrlOpenHandler SetUrlOpenHandler(UrlOpenHandler handler);

// True for a "mailto:" address (any letter case) with a recipient, written
// as a URL should be; such an address only starts the user's mail program.
bool IsMailAddress(std::string_view address);

// What a link in a document may open: a web address as OpenWebAddress
// takes it, or a mail address. Anything else is refused (false) and
// nothing runs. Goes through the same handler.
bool OpenLinkAddress(std::string_view address);

}  // namespace orivant::platform
