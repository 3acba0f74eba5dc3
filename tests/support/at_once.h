#pragma once
// Requests that race: several threads let go at the same moment.
#include <functional>

namespace testsupport {

/// Runs `body(i)` for every i below `n`, each on a thread of its own, all released together once
/// every thread has started; returns when all have ended, rethrowing the first body's exception
/// (by index) if any threw.
///
/// The threads meet under a mutex and condition variable rather than at a std::latch: the MinGW
/// build's libstdc++ (GCC 12) waits on a latch through its fallback for systems without futexes,
/// which reads a counter, then waits on a condition variable without looking at the counter again
/// under the mutex, while the last arrival bumps the counter and notifies without taking it. A
/// wake-up that falls between the two is lost and the waiting thread sleeps for ever (seen under
/// Wine as a test that hung with one thread in std::latch::wait and the other long finished).
void at_once(int n, const std::function<void(int)>& body);

}  // namespace testsupport
