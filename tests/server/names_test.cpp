/*
 * Checks that a valid month comes back unchanged and everything else is refused with the same
 * message.
 */
#include <gtest/gtest.h>

#include "server/names.h"
#include "support/refusal.h"

namespace {

using testsupport::message_of;

TEST(MonthValidator, AcceptsOnlyTheWholeTextOfAMonth) {
  for (const char* ok : {"1900-01", "2199-12", "2024-05"}) EXPECT_EQ(server::validate_month(ok), ok);
  // Covers the months just outside both bounds, stray whitespace, full-width digits, and JSON
  // values that are not text.
  const Json refused[] = {"1899-12", "2200-01", "2024-13", "2024-00", "2024-1", "03/2024", "2024-03 ",
                          "2024-03\n", " 2024-03", "", "２０２４-03", nullptr, 202403};
  for (const Json& v : refused)
    EXPECT_EQ(message_of([&] { server::validate_month(v); }), "Competência inválida. Use MM/AAAA, entre 1900 e 2199.")
        << v.dump();
}

}  // namespace
