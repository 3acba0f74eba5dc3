#pragma once
// Text forms of a caught exception: its type's readable name, its message and its causes.
#include <exception>
#include <string>
#include <typeinfo>

namespace exception_text {

/// The demangled name of a type; the library's wrapper of std::throw_with_nested is left out,
/// so a nested exception is named by the type the code threw.
std::string type_name(const std::type_info& type);

/// A type name without its namespaces or enclosing classes (template arguments left whole).
std::string short_name(const std::string& full);

/// The readable name of the exception's type, "unknown" when there is none.
std::string type_name(const std::exception_ptr& error);

/// Type name followed by the message in parentheses and quotes: runtime_error('quebrou').
std::string representation(const std::exception_ptr& error);

/// "Type: message", then one "causa: Type: message" line for each nested cause (no final line end).
std::string stack(const std::exception& e);

/// A report of several lines, each ended: the stack of a standard exception, or its type.
std::string report(const std::exception_ptr& error);

}  // namespace exception_text
