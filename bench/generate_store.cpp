// Writes the generated payroll database into a data folder, for measuring the browser interface on
// a store of realistic size: bench_generate_store FOLDER [EMPLOYEES [MONTHS [CLOSED]]], CLOSED the
// number of the oldest months closed as the program closes them.
// Then start the program on it: KAVU_DADOS=FOLDER build/release/kavu.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "generated_db.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "uso: bench_generate_store PASTA [FUNCIONARIOS [MESES [FECHADOS]]]\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  benchdata::Options options;
  if (argc > 2) options.employees = std::atoi(argv[2]);
  if (argc > 3) options.months = std::atoi(argv[3]);
  if (argc > 4) options.closed = std::atoi(argv[4]);
  if (std::filesystem::exists(folder / "kavu.sqlite3")) {
    std::cerr << folder / "kavu.sqlite3" << " já existe\n";
    return 1;
  }
  std::filesystem::create_directories(folder);
  benchdata::generate(folder / "kavu.sqlite3", options);
  std::cout << "Gerado: " << (folder / "kavu.sqlite3").string() << " (" << options.employees << " funcionários, "
            << options.months << " meses até " << options.latest << ", " << options.closed << " fechados)\n";
}
