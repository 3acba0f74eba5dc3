#pragma once
// Opening the user's default web browser on an address.
#include <string>

namespace platform {

/// Asks the system to open `url` in the default web browser and returns at once: on Linux
/// `xdg-open` is started with the address as its one argument (no shell); on Windows the shell's
/// default-browser call. False when no opener could be started (no error: the address is on the
/// console for the user).
bool open_browser(const std::string& url);

}  // namespace platform
