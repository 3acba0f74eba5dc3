#pragma once
// The console the program runs in: its two output streams, its text encoding, and the person's
// request to stop (Ctrl+C; on Windows also closing the console window, logging off or shutting
// down).
#include <string_view>

namespace platform {

/// Writes every byte of `text` to standard output (`error` false) or standard error; false when
/// the stream refuses it.
bool write_standard(bool error, std::string_view text);

/// Has the console show UTF-8 text as such (Windows: the console's code page; Linux: nothing to
/// do).
void prepare_console();

/// After a failed start: when standard input is a console window (Windows), says "Pressione
/// Enter para fechar." and waits for Enter, so that a window a shortcut opened does not vanish
/// with the message. A terminal keeps the message on Linux: nothing to do there.
void hold_failure_message();

/// While the object lives, the person's request to stop calls `stop` instead of ending the
/// process. `stop` runs on a signal handler (Linux) or on a thread of the system's own (Windows),
/// so it may only do what is safe there: set an atomic flag, wake a waiting loop. On Windows the
/// system ends the process as soon as the handler of a close, logoff or shutdown returns (and a
/// few seconds after the request in any case), so the handler returns only once the object is
/// gone: the program keeps it until it has stopped writing.
class StopRequests {
 public:
  explicit StopRequests(void (*stop)());
  ~StopRequests();
  StopRequests(const StopRequests&) = delete;
  StopRequests& operator=(const StopRequests&) = delete;
};

#ifdef _WIN32
/// For tests: runs the handler of the console's events as the system would for `event`
/// (CTRL_C_EVENT, CTRL_CLOSE_EVENT, …), on the calling thread; whether it took the event (false:
/// the system's default, the end of the process, would follow).
bool deliver_console_event(unsigned long event);
#endif

}  // namespace platform
