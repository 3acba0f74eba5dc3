/*
 * Turns a caught exception into text by rethrowing it and letting the catch clauses sort it: one
 * derived from std::exception gives its dynamic type and message, anything else only a type name
 * from the C++ runtime. Readable names come from demangling, and nested causes are followed
 * recursively.
 */
#include "common/exception_text.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string_view>

namespace exception_text {

namespace {

/// The dynamic type of the exception being handled.
std::string current_type() {
  // The runtime knows a current exception only while a handler is active, so this must be called
  // from inside a catch block.
  const std::type_info* type = abi::__cxa_current_exception_type();
  return type ? type_name(*type) : "unknown";
}

void describe(const std::exception& e, std::string& out, int depth) {
  out += type_name(typeid(e));
  out += ": ";
  out += e.what();
  // Depth starts at 0, so a chain prints at most 17 exceptions and the recursion stays bounded.
  if (depth >= 16) return;
  try {
    std::rethrow_if_nested(e);
  } catch (const std::exception& cause) {
    out += "\ncausa: ";
    describe(cause, out, depth + 1);
  } catch (...) {
    out += "\ncausa: exceção sem descrição";
  }
}

}  // namespace

std::string type_name(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle allocates its result with malloc, hence std::free as the deleter.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                   std::free);
  std::string name = status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
  constexpr std::string_view wrapper = "std::_Nested_exception<";
  // "std::_Nested_exception<std::runtime_error>" loses the prefix and the final '>', leaving
  // "std::runtime_error".
  if (name.rfind(wrapper, 0) == 0 && name.back() == '>')
    return name.substr(wrapper.size(), name.size() - wrapper.size() - 1);
  return name;
}

std::string short_name(const std::string& full) {
  int depth = 0;
  std::size_t start = 0;
  // Only a "::" outside brackets moves the start: "a::B<c::D>" gives "B<c::D>", since the inner
  // one sits at depth 1.
  for (std::size_t i = 0; i + 1 < full.size(); ++i) {
    char ch = full[i];
    if (ch == '<' || ch == '(')
      ++depth;
    else if (ch == '>' || ch == ')')
      --depth;
    else if (depth == 0 && ch == ':' && full[i + 1] == ':')
      start = i + 2;
  }
  return full.substr(start);
}

std::string type_name(const std::exception_ptr& error) {
  if (!error) return "unknown";
  try {
    std::rethrow_exception(error);
  } catch (...) {
    return current_type();
  }
}

std::string representation(const std::exception_ptr& error) {
  if (!error) return "unknown()";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return type_name(typeid(e)) + "('" + e.what() + "')";
  } catch (...) {
    return current_type() + "()";
  }
}

std::string stack(const std::exception& e) {
  std::string out;
  describe(e, out, 0);
  return out;
}

std::string report(const std::exception_ptr& error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return stack(e) + "\n";
  } catch (...) {
    return current_type() + "\n";
  }
}

}  // namespace exception_text
