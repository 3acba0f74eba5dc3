#pragma once
// Text forms of a caught exception for the console: its type's name and its message.
#include <exception>
#include <string>

namespace exception_text {

/// The readable (demangled) name of the exception's type, "unknown" when there is none.
std::string type_name(const std::exception_ptr& error);

/// Type name followed by the message in parentheses and quotes: runtime_error('quebrou').
std::string representation(const std::exception_ptr& error);

/// A report of several lines: "Type: message" for the exception and each nested cause.
std::string report(const std::exception_ptr& error);

}  // namespace exception_text
