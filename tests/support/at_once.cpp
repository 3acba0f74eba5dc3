/*
 * Starts n threads, holds each at a gate until the last arrives, then collects what they throw.
 */
#include "support/at_once.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace testsupport {

void at_once(int n, const std::function<void(int)>& body) {
  std::mutex mutex;
  std::condition_variable everyone_here;
  int missing = n;
  // One slot per thread, so they write without a lock.
  std::vector<std::exception_ptr> errors(static_cast<std::size_t>(n));
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    threads.emplace_back([&, i] {
      {
        std::unique_lock lock(mutex);
        if (--missing == 0)
          everyone_here.notify_all();
        else
          everyone_here.wait(lock, [&] { return missing == 0; });
      }
      try {
        body(i);
      } catch (...) {
        // An exception leaving a thread's function would end the whole program.
        errors[static_cast<std::size_t>(i)] = std::current_exception();
      }
    });
  // All are joined before any rethrow, since the threads use this function's locals.
  for (std::thread& t : threads) t.join();
  for (const std::exception_ptr& error : errors)
    if (error) std::rethrow_exception(error);
}

}  // namespace testsupport
