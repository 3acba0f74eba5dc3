#include "server/startup.h"

#include <iostream>

#include "payroll/schema.h"
#include "server/paths.h"
#include "server/state.h"

namespace server {

int main() {
  try {
    load();
    init_schema();
    std::cout << "Banco de dados: " << DB.string() << std::endl;
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "ERRO: " << e.what() << std::endl;
    return 1;
  }
}

}  // namespace server
