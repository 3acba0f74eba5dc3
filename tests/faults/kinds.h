#pragma once
// The kinds of operation the trials drive. Each kind is one function that fills in a Kind:
// how a fresh data folder is readied for it, which counts its operation changes, and the
// operation itself with the change it makes when it applies.
//
// A new kind (an import's commit, a restore, a manual backup) is one more such function, listed
// in kinds(): `tally` counts each thing the operation writes apart (its rows per table, its
// audit rows per action, its stored files by name, what its snapshot holds); `next` sends what
// must come first (an import's preview, whose token goes into the commit) and returns the
// write with its delta. Every trial, the full-disk runs included, then covers it.
#include <functional>
#include <string>
#include <vector>

#include "common/json_text.h"
#include "faults/instance.h"
#include "faults/world.h"

namespace faults {

/// A POST of `body` as JSON.
inline Request post(const std::string& path, const Json& body) { return {"POST", path, json_text::dumps(body)}; }

/// One write as sent, with the change in the counts it makes when it applies, all of it.
struct Operation {
  Request request;
  Tally delta;
  std::string label;
  /// For an operation that commits in steps of their own (an employee batch, line by line):
  /// the delta of each step, in order, adding up to `delta`. A kill may leave any leading run
  /// of them applied, each one whole.
  std::vector<Tally> steps = {};
};

struct Kind {
  std::string name;
  /// Readies a fresh data folder served by `kavu` (people, values, files the operation needs).
  std::function<void(const Instance& kavu)> prepare;
  /// The counts the operation changes, read back from the data folder: its rows, its audit
  /// rows, its stored files and its snapshot each counted apart, so that a half-applied
  /// operation shows as a change that is neither none nor all of its delta.
  std::function<Tally(const World& world)> tally;
  /// The n-th operation, given the counts the acknowledged operations lead to. Requests that
  /// only prepare it (a preview) are sent from here; what it returns is the write itself.
  std::function<Operation(const Instance& kavu, const Tally& now, int n)> next;
};

// The imports' commits, a restore and a manual backup (kinds_files.cpp).
Kind pdf_commit();
Kind purchases_commit();
Kind employee_batch();
Kind restore();
Kind manual_backup();

/// Every kind, in the order the trials run them.
std::vector<Kind> kinds();

/// People and values of a small company: four CLT staff with salaries in 2023 and 2024, two of
/// them owing more purchases than they earn in every odd month of 2023 (so that a closing
/// carries balances), and a freelancer. Returns their ids, the freelancer last. Each `group`
/// gets registrations of its own.
std::vector<std::int64_t> prepare_company(const Instance& kavu, int group = 0);

/// A full name for registration `reg` (names take no digits): "Pessoa " and a letter per digit.
std::string person_name(const std::string& reg);

/// Throws with the reply when it is not a success.
const Reply& expect_ok(const Reply& reply, const std::string& what);

}  // namespace faults
