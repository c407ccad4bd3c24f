#include "platform/terminal.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace cme {
namespace {

// Set once the terminal has been restored; cleared by PrepareTerminal. A
// lock-free atomic flag may be tested and set inside a signal handler.
std::atomic_flag restored = ATOMIC_FLAG_INIT;

// Only async-signal-safe calls below: tcgetattr, write.
bool StdoutIsTerminal() {
  termios modes{};
  return ::tcgetattr(STDOUT_FILENO, &modes) == 0;
}

void SendAll(const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
}

template <std::size_t N>
void Send(const char (&text)[N]) {
  SendAll(text, N - 1);
}

static_assert(TERMINAL_PANEL_LAST_ROW == 29, "the exit sequence names row 30");

void OnTerminatingSignal(int signalNumber) {
  const int savedErrno = errno;
  RestoreTerminal();
  errno = savedErrno;
  // The handler was installed to run once (SA_RESETHAND) and without
  // blocking its own signal (SA_NODEFER), so this ends the process with the
  // signal's default action.
  ::raise(signalNumber);
}

// The deferred signal; 0 until one came.
std::atomic<int> requestedEnd{0};
static_assert(std::atomic<int>::is_always_lock_free);

void OnDeferredSignal(int signalNumber) {
  int none = 0;
  if (requestedEnd.compare_exchange_strong(none, signalNumber)) return;
  // Asked before and still running (a write that hangs, say): end now.
  const int savedErrno = errno;
  RestoreTerminal();
  errno = savedErrno;
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
}

}  // namespace

void PrepareTerminal() {
  if (!StdoutIsTerminal()) return;
  restored.clear();
  Send("\x1b[?25l");  // hide the cursor
}

void RestoreTerminal() {
  if (restored.test_and_set()) return;
  if (!StdoutIsTerminal()) return;
  // Plain colours, cursor shown, column 1 of row 30 (below the panel).
  Send("\x1b[0m\x1b[?25h\x1b[30;1H");
}

void InstallTerminalSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnTerminatingSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    // A signal ignored by whoever started us (nohup, a background job of a
    // non-interactive shell) stays ignored.
    struct sigaction before {};
    if (::sigaction(signalNumber, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    ::sigaction(signalNumber, &action, nullptr);
  }
}

void DeferTerminatingSignals() {
  struct sigaction action {};
  action.sa_handler = OnDeferredSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction before {};
    if (::sigaction(signalNumber, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    ::sigaction(signalNumber, &action, nullptr);
  }
}

int EndRequestedBySignal() { return requestedEnd.load(); }

void EndBySignal(int signalNumber) {
  RestoreTerminal();
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
  ::_exit(128 + signalNumber);  // not reached for a terminating signal
}

}  // namespace cme
