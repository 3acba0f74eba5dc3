// One person's part cut from a closed month's stored text without parsing the whole: the text
// forms the program never writes but a parser accepts (escaped names, repeated names, spacing,
// records that are not objects, ids that are not integers) give what parsing the whole gives,
// and a text that is not a month state is refused as reading the whole month refuses it.
#include "payroll/closed_part.h"

#include <gtest/gtest.h>

#include "common/json_text.h"
#include "payroll/open_month.h"

namespace {

// Handed to both readers as the closing time; it replaces whatever "closed_at" the stored text
// holds.
const Json CLOSED_AT = "2024-05-31T14:02:03-03:00";

// Returns text rather than a JSON value, so the comparisons also cover the order of the members
// and the spacing.
std::string part_of(std::string_view snapshot, std::int64_t eid) {
  return json_text::dumps(payroll::closed_person("2024-05", snapshot, CLOSED_AT, eid));
}

// People are matched by "id" in the employees list and by "employee_id" in the other lists.
// Members that are not lists, such as the settings, are left out, while the month is kept and a
// list that was stored empty stays.
TEST(ClosedPersonsPart, KeepsOnlyThePersonsRecordsInTheStoredOrder) {
  struct Case {
    const char* why;
    std::string snapshot;
    std::string part;  // of employee 7
  };
  const std::vector<Case> cases = {
      {"as the program stores it: members in order, the flags in their place",
       R"({"month": "2024-05", "ferias": [], "employees": [{"id": 3, "full_name": "Ana"}, {"id": 7, "full_name": "Bia"}], )"
       R"("settings": {"company": "X"}, "entries": [{"employee_id": 7, "rubric": "b"}, {"employee_id": 3, "rubric": "a"}, )"
       R"({"employee_id": 7, "rubric": "a"}], "closed": false, "closed_at": null, "saldos_transportados": )"
       R"([{"employee_id": 7, "cents": 5}]})",
       R"({"month": "2024-05", "ferias": [], "employees": [{"id": 7, "full_name": "Bia"}], "entries": )"
       R"([{"employee_id": 7, "rubric": "b"}, {"employee_id": 7, "rubric": "a"}], "closed": true, "closed_at": )"
       R"("2024-05-31T14:02:03-03:00", "saldos_transportados": [{"employee_id": 7, "cents": 5}]})"},
      {"flags missing: added at the end",
       R"({"month":"2024-05","components":[{"employee_id":7,"label":"a \"}] b"}]})",
       R"({"month": "2024-05", "components": [{"employee_id": 7, "label": "a \"}] b"}], "closed": true, )"
       R"("closed_at": "2024-05-31T14:02:03-03:00"})"},
      {"escaped names, spacing and nesting",
       "{ \"mon\\u0074h\" : \"2024-05\" ,\n \"absences\" : [ { \"n\" : {\"employee_id\": 3}, \"employee\\u005fid\" : 7 } ,"
       " {\"employee_id\": 3, \"n\": [7, {\"employee_id\": 7}]} ] }",
       R"({"month": "2024-05", "absences": [{"n": {"employee_id": 3}, "employee_id": 7}], "closed": true, )"
       R"("closed_at": "2024-05-31T14:02:03-03:00"})"},
      {"a repeated name counts with its last value, in its first place",
       R"({"entries": [{"employee_id": 3}], "month": "2024-05", "entries": [{"employee_id": 7, "employee_id": 3}, )"
       R"({"employee_id": 3, "employee_id": 7}]})",
       R"({"entries": [{"employee_id": 7}], "month": "2024-05", "closed": true, "closed_at": )"
       R"("2024-05-31T14:02:03-03:00"})"},
      {"only integers name a person; lists that are not lists and records that are not objects name nobody",
       R"({"month": "2024-05", "employees": {"id": 7}, "entries": [7, "7", null, [7], {"employee_id": 7.0}, )"
       R"({"employee_id": "7"}, {"employee_id": 7e0}, {"employee_id": 70}, {"employee_id": 9223372036854775808}, )"
       R"({"rubric": "x"}, {"employee_id": -7}, {"employee_id": 7}]})",
       R"({"month": "2024-05", "entries": [{"employee_id": 7}], "closed": true, "closed_at": )"
       R"("2024-05-31T14:02:03-03:00"})"},
  };
  for (const Case& c : cases) {
    // The first check is on the exact text. The second takes the longer way, parsing the whole
    // state, writing it out again and cutting that, so both ways must agree.
    EXPECT_EQ(part_of(c.snapshot, 7), c.part) << c.why;
    // The month state read whole and cut to the person gives the same.
    EXPECT_EQ(Json::parse(c.part), Json::parse(part_of(json_text::dumps(payroll::closed_state("2024-05", c.snapshot,
                                                                                               CLOSED_AT)),
                                                       7)))
        << c.why;
  }
}

TEST(ClosedPersonsPart, ATextThatIsNotAMonthStateIsRefusedAsTheWholeMonthIs) {
  // In several of these the fault lies after the person's record or outside every list: a missing
  // brace, stray text at the end, a broken literal. Stopping once the record is found would accept
  // them.
  for (const char* snapshot : {R"([{"employee_id": 7}])", R"({"entries": [{"employee_id": 7}])",
                               R"({"entries": [{"employee_id": 07}]})", R"({"entries": [{"employee_id": 7}]} x)",
                               R"({"entries": [{"employee_id": 7, "x": tru}]})", ""}) {
    // Both start empty for each text and stay empty if nothing is thrown. Comparing them alone
    // would pass if both readers accepted the text, hence the separate check that the whole-month
    // reader refused it.
    std::string whole, part;
    try {
      payroll::closed_state("2024-05", snapshot, CLOSED_AT);
    } catch (const std::exception& e) {
      whole = e.what();
    }
    try {
      part_of(snapshot, 7);
    } catch (const std::exception& e) {
      part = e.what();
    }
    EXPECT_FALSE(whole.empty()) << snapshot;
    EXPECT_EQ(part, whole) << snapshot;
  }
}

}  // namespace
