// kavu_stand_in: a program the tests start in place of another (the PDF reader, the browser
// opener), the same on Linux and Windows. It does what the file beside it, "<its own file>.steps",
// says: one step a line, a word and what follows it.
//   out TEXT / err TEXT   TEXT on standard output / error (\n, \0 and \\ stand for themselves)
//   args                  each argument after its name, followed by "|", on standard output
//   record FILE           the count of arguments and each of them, each followed by "|", into
//                         FILE (written beside and renamed, so that FILE appears whole)
//   input / drain         standard input to standard output / read to its end and dropped
//   env NAMES...          "[" the values of the variables, run together "]\n" on standard output
//   probe HANDLE          "HANDLE reached it\n" on standard output when that handle is open here
//   touch FILE            FILE made, empty
//   append-id FILE        this process's id and a line end added to FILE
//   wait-for FILE         waits until FILE exists
//   sleep MS              waits MS milliseconds
//   close-output          closes standard output and error
//   spew                  "y\n" on standard output until it can no longer write
//   err-zeros N           N zero bytes on standard error
//   crash                 ends as a crash does
//   exit N                ends with status N (the end of the steps: status 0)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/console.h"
#include "platform/environment.h"
#include "platform/reader_process.h"
#include "support/system.h"

namespace {

std::string unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    out += next == 'n' ? '\n' : next == '0' ? '\0' : next;
  }
  return out;
}

// Unconverted, as the program it stands in for writes (a C runtime stream in text mode would turn
// each line end into CR LF on Windows).
bool write_error(const std::string& text) { return platform::write_standard(true, text); }

}  // namespace

int main(int argc, char** argv) {
  // Read whole and closed before the first step: nothing of its own is open while it runs them.
  std::istringstream steps;
  {
    // Its own file, not its first argument: an opener is started by its bare name.
    std::filesystem::path name = platform::own_program_file();
    name += ".steps";
    std::ifstream list(name, std::ios::binary);
    if (!list) return 120;
    std::ostringstream all;
    all << list.rdbuf();
    steps.str(all.str());
  }
  for (std::string line; std::getline(steps, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t space = line.find(' ');
    const std::string word = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    if (word == "out") {
      platform::write_standard_output(unescape(rest));
    } else if (word == "err") {
      write_error(unescape(rest));
    } else if (word == "args") {
      for (int i = 1; i < argc; ++i) platform::write_standard_output(std::string(argv[i]) + "|");
    } else if (word == "record") {
      std::string text = std::to_string(argc - 1) + "|";
      for (int i = 1; i < argc; ++i) text += std::string(argv[i]) + "|";
      std::ofstream(rest + ".tmp", std::ios::binary) << text;
      std::filesystem::rename(rest + ".tmp", rest);
    } else if (word == "input" || word == "drain") {
      std::string in;
      platform::read_standard_input(in);
      if (word == "input") platform::write_standard_output(in);
    } else if (word == "env") {
      std::istringstream names(rest);
      std::string values;
      for (std::string name; names >> name;)
        if (const char* v = std::getenv(name.c_str())) values += v;
      platform::write_standard_output("[" + values + "]\n");
    } else if (word == "probe") {
      if (testsupport::handle_is_open(std::stoll(rest))) platform::write_standard_output(rest + " reached it\n");
    } else if (word == "touch") {
      std::ofstream(rest, std::ios::binary).flush();
    } else if (word == "append-id") {
      std::ofstream(rest, std::ios::binary | std::ios::app) << testsupport::process_id() << "\n";
    } else if (word == "wait-for") {
      while (!std::filesystem::exists(rest)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } else if (word == "sleep") {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::stoll(rest)));
    } else if (word == "close-output") {
      testsupport::close_standard_streams();
    } else if (word == "spew") {
      const std::string block(65536, 'y');
      while (platform::write_standard_output(block)) {
      }
    } else if (word == "err-zeros") {
      write_error(std::string(std::stoul(rest), '\0'));
    } else if (word == "crash") {
      testsupport::crash();
    } else if (word == "exit") {
      std::fflush(stderr);
      platform::end_process(std::stoi(rest));
    }
  }
  platform::end_process(0);
}
