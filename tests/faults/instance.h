#pragma once
// The built program on a data folder of the trials' own, started as the user starts it and
// driven over HTTP the way the interface drives it. Its output goes to a file, so that a long
// run never fills a pipe nobody reads.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "common/json.h"

namespace faults {

struct Reply {
  int status = 0;
  std::string body;
  /// The body as JSON (null when it is none).
  Json json() const;
  /// The `error` text of a refusal, "" when there is none.
  std::string error() const;
};

struct Request {
  std::string method = "POST";
  std::string path;
  std::string body;
  std::string content_type = "application/json";
};

class Instance {
 public:
  /// Starts `kavu` on `data` and waits (at most a minute) until it serves; throws when it ends
  /// or never prints its address.
  Instance(const std::filesystem::path& kavu, const std::filesystem::path& data);
  /// Kills the program when it still runs.
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  pid_t pid() const { return pid_; }
  unsigned short port() const { return port_; }
  const std::filesystem::path& data() const { return data_; }

  /// One request on a connection of its own, with the local key; throws when no whole reply
  /// arrives (the program died or hung past `timeout`).
  Reply send(const Request& r, std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
  Reply get(const std::string& path) const { return send({"GET", path, "", ""}); }
  Reply post(const std::string& path, const Json& body) const;

  /// SIGKILL, then reaps the program.
  void kill();
  /// Ctrl+C, then waits for the program to end; whether it ended with status 0.
  bool stop();
  /// Whether the program still runs.
  bool running();
  /// Everything the program printed so far.
  std::string output() const;

 private:
  bool reap(std::chrono::milliseconds wait, int& status);

  std::filesystem::path data_;
  std::filesystem::path log_;
  pid_t pid_ = -1;
  bool reaped_ = false;
  unsigned short port_ = 0;
  std::string token_;
};

}  // namespace faults
