#include "common/exception_text.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace exception_text {

namespace {

std::string demangle(const char* mangled) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

/// The dynamic type of the exception being handled.
std::string current_type() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  return type ? demangle(type->name()) : "unknown";
}

void describe(const std::exception_ptr& error, std::string& out, int depth) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    out += current_type() + ": " + e.what() + "\n";
    if (depth < 16) {
      try {
        std::rethrow_if_nested(e);
      } catch (...) {
        out += "causa: ";
        describe(std::current_exception(), out, depth + 1);
      }
    }
  } catch (...) {
    out += current_type() + "\n";
  }
}

}  // namespace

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
    return current_type() + "('" + e.what() + "')";
  } catch (...) {
    return current_type() + "()";
  }
}

std::string report(const std::exception_ptr& error) {
  std::string out;
  if (error) describe(error, out, 0);
  return out;
}

}  // namespace exception_text
