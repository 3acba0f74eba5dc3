// The console writer: nobody waits for a console that does not take its text, what does not fit
// is counted where it was lost, and the last text stays last.
#include "common/console.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

using console::Stream;

/// A console that can be paused, like a terminal whose text is being selected; it keeps what
/// it was given, marked with its stream.
class PausableConsole {
 public:
  console::Writer::Sink sink() {
    return [this](Stream stream, std::string_view text) {
      std::unique_lock lock(mutex_);
      ++calls_;
      changed_.notify_all();
      changed_.wait(lock, [this] { return !paused_; });
      written_.push_back((stream == Stream::err ? "err:" : "") + std::string(text));
      return true;
    };
  }
  void pause() {
    std::lock_guard lock(mutex_);
    paused_ = true;
  }
  void resume() {
    {
      std::lock_guard lock(mutex_);
      paused_ = false;
    }
    changed_.notify_all();
  }
  /// Waits until the writer has handed over its `n`th text.
  void wait_for_call(int n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return calls_ >= n; });
  }
  std::vector<std::string> written() {
    std::lock_guard lock(mutex_);
    return written_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool paused_ = false;
  int calls_ = 0;
  std::vector<std::string> written_;
};

constexpr std::size_t ROOM = 10 * (console::ENTRY_COST + 8);

TEST(ConsoleWriter, DropsWhatDoesNotFitWhileTheConsoleIsPausedAndSaysHowManyWhereTheyWere) {
  PausableConsole screen;
  screen.pause();
  console::Writer writer(screen.sink(), ROOM);
  ASSERT_TRUE(writer.post(Stream::out, "primeira\n"));
  screen.wait_for_call(1);  // the writer is stuck on the first line
  // Posting goes on returning at once: what fits is queued, the rest refused.
  std::vector<std::string> queued;
  int refused = 0;
  for (int i = 0; i < 1000; ++i) {
    std::string text = "linha " + std::to_string(i) + "\n";
    if (writer.post(Stream::out, text)) {
      EXPECT_EQ(refused, 0) << "a line was queued after one was refused, while still paused";
      queued.push_back(text);
    } else {
      ++refused;
    }
  }
  EXPECT_GE(queued.size(), 5u);
  EXPECT_EQ(refused, 1000 - static_cast<int>(queued.size()));
  // Never dropped, even with a full queue.
  writer.keep(Stream::err, "erro de partida\n");
  screen.resume();
  ASSERT_TRUE(writer.flush());
  EXPECT_TRUE(writer.post(Stream::out, "depois\n"));
  ASSERT_TRUE(writer.flush());

  std::vector<std::string> expected = {"primeira\n"};
  expected.insert(expected.end(), queued.begin(), queued.end());
  expected.push_back(console::dropped_report(static_cast<std::uint64_t>(refused)));
  expected.push_back("err:erro de partida\n");
  expected.push_back("depois\n");
  EXPECT_EQ(screen.written(), expected);
}

TEST(ConsoleWriter, ReportsLinesDroppedWhileTheOnlyLineWasBeingWritten) {
  PausableConsole screen;
  screen.pause();
  // Room for one line only: the one being written holds it.
  console::Writer writer(screen.sink(), console::ENTRY_COST + 8);
  ASSERT_TRUE(writer.post(Stream::out, "ocupada\n"));
  screen.wait_for_call(1);
  EXPECT_FALSE(writer.post(Stream::out, "perdida\n"));
  EXPECT_FALSE(writer.post(Stream::err, "perdida\n"));
  screen.resume();
  ASSERT_TRUE(writer.flush());
  EXPECT_TRUE(writer.post(Stream::out, "nova\n"));
  ASSERT_TRUE(writer.flush());
  EXPECT_EQ(screen.written(), (std::vector<std::string>{"ocupada\n", console::dropped_report(2), "nova\n"}));
}

TEST(ConsoleWriter, TheLastTextStaysLast) {
  PausableConsole screen;
  console::Writer writer(screen.sink(), ROOM);
  writer.keep(Stream::out, "banner\n");
  writer.post(Stream::out, "pedido\n");
  writer.last(Stream::out, "encerrado\n");
  // Connection threads may still be talking while the program ends.
  EXPECT_FALSE(writer.post(Stream::out, "atrasado\n"));
  writer.keep(Stream::err, "atrasado\n");
  writer.last(Stream::out, "outro fim\n");
  ASSERT_TRUE(writer.flush());
  EXPECT_EQ(screen.written(), (std::vector<std::string>{"banner\n", "pedido\n", "encerrado\n"}));
}

TEST(ConsoleWriter, FlushGivesUpOnAConsoleThatTakesNothing) {
  PausableConsole screen;
  screen.pause();
  {
    console::Writer writer(screen.sink(), ROOM);
    writer.last(Stream::out, "encerrado\n");
    EXPECT_FALSE(writer.flush(std::chrono::milliseconds(20)));
    screen.resume();  // the writer's own end waits for the text it holds
  }
  EXPECT_EQ(screen.written(), (std::vector<std::string>{"encerrado\n"}));
}

}  // namespace
