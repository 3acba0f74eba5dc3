#include "server/startup.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "payroll/schema.h"
#include "server/state.h"

namespace server {

namespace {

std::filesystem::path application_folder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::current_path() : exe.parent_path();
}

std::filesystem::path data_folder() {
  const char* env = std::getenv("KAVU_DADOS");
  if (env && *env) return std::filesystem::absolute(env);
  return application_folder() / "data";
}

}  // namespace

int main() {
  try {
    auto data = data_folder();
    std::filesystem::create_directories(data);
    DB = data / "kavu.sqlite3";
    init_schema();
    std::cout << "Banco de dados: " << DB.string() << std::endl;
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "ERRO: " << e.what() << std::endl;
    return 1;
  }
}

}  // namespace server
