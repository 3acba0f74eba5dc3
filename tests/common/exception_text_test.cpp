/*
 * Checks how a caught exception becomes text: its type name, a short form with the message, and a
 * report that goes on to nested causes.
 */
#include "common/exception_text.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "common/errors.h"

namespace {

// Runs `fn` and returns whatever it threw, of any type, or null if it threw nothing.
template <class Fn>
std::exception_ptr caught(Fn&& fn) {
  try {
    fn();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

TEST(ExceptionText, NamesTheThrownTypeAndItsMessage) {
  auto plain = caught([] { throw std::runtime_error("quebrou"); });
  EXPECT_EQ(exception_text::type_name(plain), "std::runtime_error");
  EXPECT_EQ(exception_text::representation(plain), "std::runtime_error('quebrou')");
  auto conflict = caught([] { throw Conflict("Já existe."); });
  EXPECT_EQ(exception_text::representation(conflict), "Conflict('Já existe.')");
  // An `int` carries no message, so the parentheses stay empty.
  EXPECT_EQ(exception_text::representation(caught([] { throw 7; })), "int()");
}

TEST(ExceptionText, ReportsEachNestedCause) {
  auto nested = caught([] {
    try {
      throw std::invalid_argument("causa");
    } catch (...) {
      // Must run inside the handler: it attaches the exception being handled as the cause.
      std::throw_with_nested(std::runtime_error("efeito"));
    }
  });
  const std::string report = exception_text::report(nested);
  EXPECT_NE(report.find(": efeito\ncausa: std::invalid_argument: causa\n"), std::string::npos) << report;
}

}  // namespace
