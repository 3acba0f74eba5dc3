// A program run to its end under a deadline: what it gets from this process, what comes back,
// and every way it can end. The program is the tests' own stand-in, on both systems.
#include "platform/run_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>
#include <thread>

#include "support/stand_in.h"
#include "support/system.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using platform::run_program;
using platform::ProgramRun;

class RunProgram : public ::testing::Test {
 protected:
  std::filesystem::path program(const std::string& steps, const std::string& name = "program") {
    return testsupport::write_stand_in(dir.path() / name, steps);
  }
  ProgramRun run(const std::string& steps, std::string_view input = "", std::chrono::milliseconds deadline = 10s,
                 std::size_t max_output = 1 << 20) {
    return run_program(program(steps), {"one", "two words"}, input, deadline, max_output);
  }
  testsupport::TempDir dir;
};

TEST_F(RunProgram, GetsItsInputAndArgumentsAndNothingElseOfThisProcess) {
  // A handle this process holds open as inheritable must not reach the program, nor its
  // environment (the tests set TZ).
  const std::intptr_t leaked = testsupport::open_inheritable_handle();
  const std::string handle = std::to_string(leaked);
  ProgramRun r = run("args\ninput\nout \\n\nprobe " + handle + "\nenv HOME TZ KAVU_DADOS\nerr to-err\\n\nexit 7",
                     std::string("a PDF\0with a zero byte", 22));
  testsupport::close_handle(leaked);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 7);
  EXPECT_EQ(r.signal, 0);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.out, std::string("one|two words|a PDF\0with a zero byte\n[]\n", 40));
  EXPECT_EQ(r.err, "to-err\n");
}

TEST_F(RunProgram, EveryWayItEnds) {
  ProgramRun crashed = run("crash");
  EXPECT_TRUE(testsupport::ended_by_crash(crashed));

  // Killed at the deadline, with what it wrote by then. The deadline leaves a loaded machine
  // (or Wine, whose programs take a second to start) the time to write the first line.
  auto start = std::chrono::steady_clock::now();
  ProgramRun slow = run("out started\\n\nsleep 30000", "", 3s);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
  EXPECT_TRUE(slow.timed_out);
  EXPECT_FALSE(slow.exited);
  EXPECT_EQ(slow.out, "started\n");

  // Its output closed, but still running: the deadline holds all the same.
  ProgramRun silent = run("close-output\nsleep 30000", "", 300ms);
  EXPECT_TRUE(silent.timed_out);

  ProgramRun talkative = run("spew", "", 10s, 100000);
  EXPECT_TRUE(talkative.output_cut);
  EXPECT_FALSE(talkative.timed_out);
  EXPECT_EQ(talkative.out.size(), 100000u);

  // Standard error is kept only in part, and read to its end so the program never blocks on it.
  ProgramRun noisy = run("err-zeros 1000000\nout done\\n");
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
  const auto waiting = program("touch " + ready.string() + "\ninput\nout |\nargs\nout \\n");
  platform::StartedProgram started = platform::start_program(waiting, {"arg"});
  ASSERT_TRUE(started);
  while (!std::filesystem::exists(ready)) std::this_thread::yield();
  EXPECT_FALSE(started.ended());
  ProgramRun r = platform::finish_program(std::move(started), std::string(3 << 20, 'x'), 10s, 4 << 20);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.out, std::string(3 << 20, 'x') + "|arg|\n");

  // One that ended while it waited is seen to have ended; one dropped unused is killed.
  platform::StartedProgram quick = platform::start_program(program("exit 4", "quick"), {});
  while (!quick.ended()) std::this_thread::yield();
  EXPECT_EQ(platform::finish_program(std::move(quick), "unread", 10s, 100).exit_code, 4);
  auto start = std::chrono::steady_clock::now();
  { platform::StartedProgram dropped = platform::start_program(waiting, {}); }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST_F(RunProgram, AProgramThatCannotStartIsAnError) {
  EXPECT_THROW(run_program(dir.path() / "missing", {}, "", 1s, 100), std::system_error);
  testsupport::write_file(dir.path() / "not-a-program", "text, no program\n");
  EXPECT_THROW(run_program(dir.path() / "not-a-program", {}, "", 1s, 100), std::system_error);
}

}  // namespace
