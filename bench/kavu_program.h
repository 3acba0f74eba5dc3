#pragma once
// The built program run as a person runs it, for benchmarks that measure it from outside: started
// on a data folder of the benchmark's own with the browser kept closed, its port read from the
// banner, ended with Ctrl+C. Header-only, so every benchmark program can include it.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace kavuprog {

namespace fs = std::filesystem;

/// The resident memory of process `pid`, in kB.
inline long resident_kb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

/// Starts the program with its console written to `log`; its pid.
inline pid_t start(const fs::path& program, const fs::path& data, const fs::path& log) {
  std::vector<std::string> entries;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    if (entry.rfind("KAVU_", 0) != 0) entries.push_back(entry);
  }
  entries.push_back("KAVU_DADOS=" + data.string());
  entries.push_back("KAVU_NO_BROWSER=1");
  std::vector<char*> envp;
  for (auto& e : entries) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::string path = program.string();
  char* argv[] = {path.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("não foi possível iniciar " + path);
  return pid;
}

/// The port from the banner's address line, once the program has printed it.
inline unsigned short wait_for_port(const fs::path& log, pid_t pid) {
  const std::string site = " SITE: http://127.0.0.1:";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < until) {
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    auto at = s.find(site);
    if (at != std::string::npos && s.find("/\n", at) != std::string::npos) {
      return static_cast<unsigned short>(std::stoi(s.substr(at + site.size())));
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) throw std::runtime_error("o programa terminou:\n" + s);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  throw std::runtime_error("o programa não mostrou o endereço");
}

/// The started program, ended with Ctrl+C (and waited for) however the measurement ends.
struct Running {
  pid_t pid;
  ~Running() {
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
  }
};

}  // namespace kavuprog
