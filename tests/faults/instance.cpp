/*
 * Runs the program as a child process and talks to it over loopback HTTP, one connection per
 * request. Construction spawns it, reads the port out of its log file, then fetches the token that
 * send() adds to requests other than GET. Waiting for the child goes through reap(), whose reaped_
 * flag keeps a pid whose status was already collected from being signalled or waited for again;
 * kill(), stop() and running() check it first.
 */
#include "faults/instance.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include "common/json_text.h"
#include "support/loopback_http.h"
#include "support/system.h"
#include "support/temp_dir.h"

extern char** environ;

namespace faults {

namespace fs = std::filesystem;

Json Reply::json() const { return json_util::parse(body).value_or(Json()); }

std::string Reply::error() const {
  const Json j = json();
  return j.is_object() && j.contains("error") && j["error"].is_string() ? j["error"].get<std::string>() : "";
}

Instance::Instance(const fs::path& kavu, const fs::path& data) : data_(data), log_(data.parent_path() / "kavu.out") {
  fs::create_directories(data.parent_path());
  std::vector<std::string> entries = {"KAVU_DADOS=" + data.string(), "KAVU_NO_BROWSER=1"};
  // Inherited entries for these two names are dropped, because with a name listed twice it would
  // depend on the reader which value counts.
  for (char** e = environ; *e; ++e) {
    std::string_view entry = *e;
    if (!entry.starts_with("KAVU_DADOS=") && !entry.starts_with("KAVU_NO_BROWSER=")) entries.emplace_back(entry);
  }
  std::vector<char*> envp;
  // These are bare pointers into the strings of `entries`, so that vector must be complete by now:
  // adding to it later could move the strings.
  for (auto& e : entries) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The actions run in the order they were added, so standard error must be duplicated after
  // descriptor 1 is opened on the log.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::string program = kavu.string();
  char* argv[] = {program.data(), nullptr};
  const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself, hence strerror(rc) rather than errno.
  if (rc != 0) throw std::runtime_error("posix_spawn " + program + ": " + std::strerror(rc));

  const std::string site = " SITE: http://127.0.0.1:";
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (true) {
    const std::string out = output();
    const auto at = out.find(site);
    // The log can be read in the middle of a write. Waiting for the text that follows the address
    // ensures the port's digits are complete before stoi takes them.
    if (at != std::string::npos && out.find("PARA ENCERRAR", at) != std::string::npos) {
      port_ = static_cast<unsigned short>(std::stoi(out.substr(at + site.size())));
      break;
    }
    if (!running()) throw std::runtime_error("kavu ended before serving:\n" + out);
    if (std::chrono::steady_clock::now() > until) throw std::runtime_error("kavu did not serve in time:\n" + out);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // This first request is a GET, so send() leaves out the header for token_, which is still empty
  // here.
  const Reply boot = get("/api/bootstrap");
  const Json info = boot.json();
  if (boot.status != 200 || !info.contains("token")) throw std::runtime_error("no local key: " + boot.body);
  token_ = info["token"].get<std::string>();
}

Instance::~Instance() {
  if (!reaped_ && pid_ > 0) kill();
}

Reply Instance::send(const Request& r, std::chrono::milliseconds timeout) const {
  testsupport::LoopbackClient client(port_, timeout);
  testsupport::HttpRequest request;
  request.method = r.method;
  request.target = r.path;
  request.body = r.body;
  if (r.method != "GET") request.headers.emplace_back("X-Local-Key", token_);
  if (!r.content_type.empty()) request.headers.emplace_back("Content-Type", r.content_type);
  request.headers.emplace_back("Connection", "close");
  const testsupport::HttpReply reply = client.request(request);
  return {reply.status, reply.body};
}

Reply Instance::post(const std::string& path, const Json& body) const {
  return send({"POST", path, json_text::dumps(body), "application/json"});
}

bool Instance::reap(std::chrono::milliseconds wait, int& status) {
  const auto until = std::chrono::steady_clock::now() + wait;
  // The child is polled before the deadline is checked, so a wait of 0 still looks exactly once.
  while (!reaped_) {
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_ || r < 0) {
      reaped_ = true;
      break;
    }
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void Instance::kill() {
  if (reaped_) return;
  testsupport::kill_process(pid_);
  int status = 0;
  reap(std::chrono::minutes(1), status);
}

// A program that had already ended, even one running() noticed, gives false: its exit status is
// gone by then. One that ignores the interrupt for 30 seconds is killed.
bool Instance::stop() {
  if (reaped_) return false;
  testsupport::interrupt_process(pid_);
  int status = 0;
  if (!reap(std::chrono::seconds(30), status)) {
    kill();
    return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Also collects the child when it has ended, after which the pid is no longer used.
bool Instance::running() {
  int status = 0;
  return !reaped_ && !reap(std::chrono::milliseconds(0), status);
}

std::string Instance::output() const { return fs::exists(log_) ? testsupport::read_file(log_) : ""; }

}  // namespace faults
