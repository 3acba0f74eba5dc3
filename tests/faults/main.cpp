// Faults survived, measured: crashes in the middle of writes, a full disk, concurrent writers.
//
//   kavu_faults [--kavu PATH] [--trials N] [--repeats N] [--seconds S] [--clients N]
//               [--kind NAME] [--only crash|disk|writers] [--seed N] [--work FOLDER]
//
// Prints one line per measurement (runs, survived, lost or half applied) and the first failure
// of each in full; ends with status 1 when anything failed. --trials is the number of kills per
// kind (default 30), --repeats the full-disk runs per limit (default 3), --seconds the
// writers' time (default 20), --kind one kind only (crash and disk trials).
#include <fmt/format.h>

#include <cstdlib>
#include <iostream>

#include "faults/trials.h"
#include "support/system.h"
#include "support/temp_dir.h"

namespace {

struct Options {
  std::filesystem::path kavu = KAVU_BINARY;
  int trials = 30;
  int repeats = 3;
  int seconds = 20;
  int clients = 8;
  std::string kind;
  std::string only;
  unsigned seed = std::random_device{}();
  std::filesystem::path work;
};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (i + 1 >= argc) throw std::invalid_argument("missing value after " + flag);
    const std::string value = argv[++i];
    if (flag == "--kavu") o.kavu = value;
    else if (flag == "--trials") o.trials = std::stoi(value);
    else if (flag == "--repeats") o.repeats = std::stoi(value);
    else if (flag == "--seconds") o.seconds = std::stoi(value);
    else if (flag == "--clients") o.clients = std::stoi(value);
    else if (flag == "--kind") o.kind = value;
    else if (flag == "--only") o.only = value;
    else if (flag == "--seed") o.seed = static_cast<unsigned>(std::stoul(value));
    else if (flag == "--work") o.work = value;
    else throw std::invalid_argument("unknown option " + flag);
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  try {
    o = parse(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 2;
  }
  // Inherited by the program: a write past the file size limit fails with EFBIG instead of
  // ending the process.
  testsupport::file_size_limit_fails_writes();
  testsupport::TempDir temp;
  faults::Setup setup{std::filesystem::absolute(o.kavu), o.work.empty() ? temp.path() : o.work, std::mt19937(o.seed)};
  std::filesystem::create_directories(setup.work);
  std::cout << fmt::format("kavu_faults: seed {}, program {}\n", o.seed, setup.kavu.string()) << std::flush;

  std::vector<faults::Outcome> outcomes;
  auto run = [&](const std::string& what, const std::function<faults::Outcome()>& measure) {
    faults::Outcome r;
    r.what = what;
    try {
      r = measure();
    } catch (const std::exception& e) {
      r.runs = std::max(r.runs, 1);
      r.first_failure = std::string("the measurement stopped: ") + e.what();
    }
    std::cout << fmt::format("{:<34} runs {:>5}  survived {:>5}  lost or half applied {:>3}\n", r.what, r.runs,
                             r.survived, r.lost_or_half);
    if (!r.first_failure.empty()) std::cout << "  first failure: " << r.first_failure << "\n";
    std::cout << std::flush;
    outcomes.push_back(r);
  };
  for (const faults::Kind& kind : faults::kinds()) {
    if (!o.kind.empty() && kind.name != o.kind) continue;
    if (o.only.empty() || o.only == "crash")
      run("crash: " + kind.name, [&] { return faults::crash_trials(kind, o.trials, setup); });
    if (o.only.empty() || o.only == "disk")
      run("full disk: " + kind.name, [&] { return faults::full_disk(kind, o.repeats, setup); });
  }
  if (o.only.empty() || o.only == "writers") run("concurrent writers", [&] { return faults::concurrent_writers(o.clients, o.seconds, setup); });

  bool failed = outcomes.empty();
  for (const auto& r : outcomes) failed = failed || r.survived != r.runs || !r.first_failure.empty();
  return failed ? 1 : 0;
}
