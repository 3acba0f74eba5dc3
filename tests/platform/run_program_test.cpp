// A program run to its end under a deadline: what it gets from this process, what comes back,
// and every way it can end.
#include "platform/run_program.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <thread>

#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using platform::run_program;
using platform::ProgramRun;

class RunProgram : public ::testing::Test {
 protected:
  ProgramRun run(const std::string& body, std::string_view input = "", std::chrono::milliseconds deadline = 10s,
                 std::size_t max_output = 1 << 20) {
    testsupport::write_script(dir.path() / "program", body);
    return run_program(dir.path() / "program", {"one", "two words"}, input, deadline, max_output);
  }
  testsupport::TempDir dir;
};

TEST_F(RunProgram, GetsItsInputAndArgumentsAndNothingElseOfThisProcess) {
  // A descriptor this process holds open without close-on-exec must not reach the program, nor
  // its environment (the tests set TZ).
  int leaked = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaked, 0);
  const std::string fd = std::to_string(leaked);
  ProgramRun r = run("printf '%s|' \"$@\"; /bin/cat; echo; [ -e /proc/$$/fd/" + fd + " ] && echo " + fd +
                         " reached it; echo \"[$HOME$TZ$KAVU_DADOS]\"; echo to-err >&2; exit 7",
                     std::string("a PDF\0with a zero byte", 22));
  ::close(leaked);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 7);
  EXPECT_EQ(r.signal, 0);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.out, std::string("one|two words|a PDF\0with a zero byte\n[]\n", 40));
  EXPECT_EQ(r.err, "to-err\n");
}

TEST_F(RunProgram, EveryWayItEnds) {
  ProgramRun crashed = run("kill -SEGV $$");
  EXPECT_FALSE(crashed.exited);
  EXPECT_EQ(crashed.signal, SIGSEGV);

  // Killed at the deadline, with what it wrote by then.
  auto start = std::chrono::steady_clock::now();
  ProgramRun slow = run("echo started; exec /bin/sleep 30", "", 300ms);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_TRUE(slow.timed_out);
  EXPECT_EQ(slow.signal, SIGKILL);
  EXPECT_EQ(slow.out, "started\n");

  // Its output closed, but still running: the deadline holds all the same.
  ProgramRun silent = run("exec >&- 2>&-; /bin/sleep 30", "", 300ms);
  EXPECT_TRUE(silent.timed_out);

  ProgramRun talkative = run("exec /usr/bin/yes", "", 10s, 100000);
  EXPECT_TRUE(talkative.output_cut);
  EXPECT_FALSE(talkative.timed_out);
  EXPECT_EQ(talkative.out.size(), 100000u);

  // Standard error is kept only in part, and read to its end so the program never blocks on it.
  ProgramRun noisy = run("/usr/bin/head -c 1000000 /dev/zero >&2; echo done");
  EXPECT_EQ(noisy.out, "done\n");
  EXPECT_EQ(noisy.err.size(), platform::ERR_KEPT);

  // Input larger than a pipe holds, never read: the program ends regardless.
  ProgramRun unread = run("exit 0", std::string(4 << 20, 'x'));
  EXPECT_TRUE(unread.exited);
  EXPECT_EQ(unread.exit_code, 0);
}

TEST_F(RunProgram, AProgramStartedAheadGetsItsInputLater) {
  // It runs up to its first read before any input exists, then reads what it is given.
  const auto ready = dir.path() / "ready";
  testsupport::write_script(dir.path() / "program", "echo here > '" + ready.string() + "'; /bin/cat; echo \"|$1\"");
  platform::StartedProgram started = platform::start_program(dir.path() / "program", {"arg"});
  ASSERT_TRUE(started);
  while (!std::filesystem::exists(ready)) std::this_thread::yield();
  EXPECT_FALSE(started.ended());
  ProgramRun r = platform::finish_program(std::move(started), std::string(3 << 20, 'x'), 10s, 4 << 20);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.out, std::string(3 << 20, 'x') + "|arg\n");

  // One that ended while it waited is seen to have ended; one dropped unused is killed.
  testsupport::write_script(dir.path() / "quick", "exit 4");
  platform::StartedProgram quick = platform::start_program(dir.path() / "quick", {});
  while (!quick.ended()) std::this_thread::yield();
  EXPECT_EQ(platform::finish_program(std::move(quick), "unread", 10s, 100).exit_code, 4);
  auto start = std::chrono::steady_clock::now();
  { platform::StartedProgram dropped = platform::start_program(dir.path() / "program", {}); }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST_F(RunProgram, AProgramThatCannotStartIsAnError) {
  EXPECT_THROW(run_program(dir.path() / "missing", {}, "", 1s, 100), std::system_error);
  testsupport::write_file(dir.path() / "not-executable", "#!/bin/sh\n");
  EXPECT_THROW(run_program(dir.path() / "not-executable", {}, "", 1s, 100), std::system_error);
}

}  // namespace
