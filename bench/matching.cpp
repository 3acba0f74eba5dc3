// Matching a purchases sheet's people to the register by name: 2,000 people against 1,000
// employees (names with accents and particles, exact spellings, near-misses and strangers).
// After the table it runs the same comparisons with Python's difflib on the same keys as the
// reference, checks that every decision is the same, and prints both times and their ratio.
// Run from a Release build (python3 on PATH):
//   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build/release
//   build/release/bench_matching
#include <benchmark/benchmark.h>

#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "against_reference.h"
#include "common/json_text.h"
#include "common/text.h"
#include "importers/compras.h"

namespace {

// Two matchers are fed one generated set of names, so that their speed and their decisions can be
// compared. The set is built on the first call of data() and then shared by the timed loop and the
// later comparison, which makes both work on identical input. main runs the benchmark first and
// hands its times on; compare_with_python then writes normalised keys to a scratch folder, runs
// the script, calls conciliar once more for its decisions and compares the two lists by position.
constexpr int EMPLOYEES = 1000;
constexpr int PEOPLE = 2000;

const std::vector<std::string> FIRST = {
    "João",   "José",    "Antônio", "Maria",  "Conceição", "Sebastião", "Luíza",  "Mário",   "Márcia",  "Inês",
    "Zoé",    "Cléber",  "Élcio",   "André",  "Vitória",   "Ângela",    "Otávio", "Lúcia",   "Fábio",   "Cícero",
    "Débora", "Gérson",  "Helena",  "Iracema", "Jéssica",  "Kléber",    "Lívia",  "Norberto", "Patrícia", "Rogério",
};
const std::vector<std::string> PARTICLES = {"da", "de", "do", "dos", "das", "e"};
const std::vector<std::string> SURNAMES = {
    "Silva",  "Souza",   "Conceição", "Araújo",    "Gonçalves", "Simões", "Magalhães", "Brandão", "Lemos",
    "Falcão", "Leão",    "Assunção",  "Peçanha",   "Mendonça",  "Sá",     "Guimarães", "Pereira", "Nóbrega",
    "Lima",   "Teixeira", "Ribeiro",  "Gusmão",    "Barbosa",   "Fontes", "Vasconcelos", "Moraes", "Queiroz",
};

// Both arrays have the shape conciliar takes: funcionarios holds id and full_name, pessoas holds
// nome and cents.
struct Data {
  Json funcionarios = Json::array();
  Json pessoas = Json::array();
};

// One edit a typist makes: a letter dropped, two swapped, or one replaced.
std::u32string near_miss(std::u32string s, std::mt19937& rng) {
  // The position runs from 1 to size - 2, so the first letter stays and s[at + 1] exists for the
  // swap: with 10 letters, 1 to 8. The text needs at least 3 letters, since a size of 2 would
  // divide by zero; the shortest name random_name can build, "Zoé e Sá", has 8.
  std::size_t at = 1 + rng() % (s.size() - 2);
  switch (rng() % 3) {
    case 0: s.erase(at, 1); break;
    case 1: std::swap(s[at], s[at + 1]); break;
    // A draw can pick the letter already there, and a swap can meet two equal letters, so some
    // results equal their input.
    default: s[at] = U"aeioursnm"[rng() % 9]; break;
  }
  return s;
}

// Gives three to five words: one or two first names, a particle, one or two surnames. Each draw is
// a statement of its own, so the generator is consumed in a fixed order; adding or moving a draw
// changes every later name.
std::string random_name(std::mt19937& rng) {
  auto pick = [&](const std::vector<std::string>& v) { return v[rng() % v.size()]; };
  std::vector<std::string> words = {pick(FIRST)};
  if (rng() % 2) words.push_back(pick(FIRST));
  words.push_back(pick(PARTICLES));
  words.push_back(pick(SURNAMES));
  if (rng() % 2) words.push_back(pick(SURNAMES));
  return fmt::format("{}", fmt::join(words, " "));
}

const Data& data() {
  static const Data generated = [] {
    Data d;
    // The fixed seed gives each run the same names, which keeps times from different runs
    // comparable.
    std::mt19937 rng(20240531);
    std::set<std::string> used;
    std::vector<std::string> names;
    while (static_cast<int>(names.size()) < EMPLOYEES) {
      std::string n = random_name(rng);
      // Only a spelling not seen before becomes an employee. The three-word names alone offer 30 x
      // 6 x 27 = 4,860 combinations, so the loop can reach 1,000.
      if (used.insert(n).second) names.push_back(n);
    }
    for (int i = 0; i < EMPLOYEES; ++i) d.funcionarios.push_back({{"id", i + 1}, {"full_name", names[i]}});
    for (int i = 0; i < PEOPLE; ++i) {
      // Drawn with replacement, so several people can point at one employee, the case the script
      // marks "duplicate". It is drawn for strangers too, though unused there.
      const std::string& base = names[rng() % names.size()];
      std::string nome;
      // Each 20 people split 8, 7 and 5: of 2,000, 800 are exact, 700 have a slip and 500 are
      // random names.
      switch (i % 20) {
        case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7:  // as registered, in capitals
          nome = compras::norm(base);
          break;
        case 8: case 9: case 10: case 11: case 12: case 13: case 14:  // one slip of the keyboard
          // Decoded first so that the edit works on whole letters: "João" is 4 letters but 5 bytes
          // in UTF-8, and a byte edit could split the "ã".
          nome = unicode::encode(near_miss(unicode::decode(base), rng));
          break;
        default:  // somebody else
          nome = random_name(rng);
          break;
      }
      d.pessoas.push_back({{"nome", nome}, {"cents", 100}});
    }
    return d;
  }();
  return generated;
}

void BM_conciliar(benchmark::State& state) {
  // Fetched before the loop, so generating the names is not timed.
  const Data& d = data();
  std::size_t review = 0;
  for (auto _ : state) {
    Json r = compras::conciliar(d.pessoas, d.funcionarios);
    // Reset on each pass, so the counter shows one call's reviews and not their sum over the
    // iterations.
    review = 0;
    for (const Json& p : r) review += p["status"] == "review";
    benchmark::DoNotOptimize(r);
  }
  state.counters["review"] = static_cast<double>(review);
}
BENCHMARK(BM_conciliar)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same decisions with Python's difflib, from the same keys.
const char* const PYTHON = R"PY(
import json, sys, time
from difflib import SequenceMatcher
data = json.load(open(sys.argv[1]))
people, staff = data["people"], data["staff"]
start, start_cpu = time.perf_counter(), time.process_time()
by_key = {}
for eid, key in staff:
    by_key.setdefault(key, []).append(eid)
keys = list(by_key)
out = []
for n in people:
    if n in by_key:
        ids = by_key[n]
        out.append(["matched", ids[0], 100] if len(ids) == 1 else ["homonimo", None, 0])
        continue
    best, second, bestkey = -1.0, -1.0, None
    for k in keys:
        r = SequenceMatcher(None, n, k).ratio()
        if r > best:
            best, second, bestkey = r, best, k
        elif r > second:
            second = r
    ok = bestkey is not None and best >= 0.85 and (len(keys) == 1 or best - second >= 0.05) and len(by_key[bestkey]) == 1
    out.append(["review", by_key[bestkey][0], round(best * 100)] if ok else ["unmatched", None, 0])
ties = {}
for s, eid, _ in out:
    if eid is not None:
        ties[eid] = ties.get(eid, 0) + 1
for o in out:
    if o[1] is not None and ties[o[1]] > 1:
        o[0] = "duplicate"
print(json.dumps({"seconds": time.perf_counter() - start, "cpu": time.process_time() - start_cpu, "decisions": out}))
)PY";

// `ours` must be in milliseconds: it is printed and divided without conversion.
void compare_with_python(benchref::Times ours) {
  const Data& d = data();
  benchref::Scratch dir("kavu_bench_matching");
  Json input = {{"people", Json::array()}, {"staff", Json::array()}};
  for (const Json& p : d.pessoas) input["people"].push_back(compras::norm(p["nome"].get<std::string>()));
  // Each id travels with its key because the script groups ids by key: one id gives "matched",
  // several give "homonimo".
  for (const Json& f : d.funcionarios)
    input["staff"].push_back(Json::array({f["id"], compras::norm(f["full_name"].get<std::string>())}));
  // The temporary stream closes at the end of the statement, so the file is complete before Python
  // opens it.
  std::ofstream(dir / "keys.json") << json_text::dumps(input);
  std::ofstream(dir / "reference.py") << PYTHON;
  std::cout << "\nRunning the same comparisons with Python's difflib...\n" << std::flush;
  std::string out = benchref::output_of(fmt::format("python3 {} {}", (dir / "reference.py").string(), (dir / "keys.json").string()));
  auto reference = json_util::parse(out);
  if (!reference) {
    std::cout << "python3 gave no result\n";
    return;
  }
  Json mine = compras::conciliar(d.pessoas, d.funcionarios);
  std::size_t differ = 0;
  std::map<std::string, int> statuses;
  for (std::size_t i = 0; i < mine.size(); ++i) {
    const Json& r = (*reference)["decisions"][i];
    // Built in the script's order: status, employee, score. A best ratio of 0.93 with a runner-up
    // of 0.80 gives "review", the id and 93; with a runner-up of 0.90 the gap is under 0.05,
    // giving "unmatched", null and 0.
    Json m = Json::array({mine[i]["status"], mine[i]["employee_id"], mine[i]["similaridade"]});
    // A person counts once, whether one of the three values differs or all do.
    differ += m != r;
    ++statuses[mine[i]["status"].get<std::string>()];
  }
  double py_ms = (*reference)["seconds"].get<double>() * 1000;  // inside the script, start-up left out
  double py_cpu = (*reference)["cpu"].get<double>() * 1000;
  std::cout << fmt::format("people {}  employees {}  ", PEOPLE, EMPLOYEES);
  for (const auto& [s, n] : statuses) std::cout << s << " " << n << "  ";
  std::cout << fmt::format("\nconciliar      wall {:8.1f} ms   cpu {:8.1f} ms\n", ours.real, ours.cpu);
  std::cout << fmt::format("python difflib wall {:8.1f} ms   cpu {:8.1f} ms\n", py_ms, py_cpu);
  // Reference time over ours, so above 1 means conciliar is faster: 5,000 ms against 50 ms prints
  // 100.0x.
  std::cout << fmt::format("faster by      wall {:8.1f}x     cpu {:8.1f}x     decisions differing: {}\n", py_ms / ours.real,
                           py_cpu / ours.cpu, differ);
}

}  // namespace

int main(int argc, char** argv) {
  // Without a positive CPU time there is nothing to compare, and the CPU ratio would divide by
  // zero.
  if (benchref::Times t = benchref::run_benchmarks(argc, argv, "BM_conciliar"); t.cpu > 0) compare_with_python(t);
  return 0;
}
