#include "platform/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/vt_sequences.h"

namespace cme {
namespace {

// Set once the terminal has been restored; cleared by PrepareTerminal. A
// lock-free atomic flag may be tested and set inside a signal handler.
std::atomic_flag restored = ATOMIC_FLAG_INIT;
// Set when the program goes on after a stop (Ctrl+Z, then fg or bg).
std::atomic<bool> resumed{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// While the panel owns the terminal, standard error goes into this pipe
// instead, so that messages of the libraries (the GL driver, the window
// system) never land inside the panel's rows. They are written out below
// the panel when the terminal is restored. The write end does not block: a
// full pipe drops what does not fit rather than stopping the program.
int heldErrors[2] = {-1, -1};
// The terminal's own standard error while the pipe stands in for it.
int terminalErrors = -1;

// Only async-signal-safe calls below: tcgetattr, write, read, dup, dup2,
// fcntl, pipe, sigaction, sigprocmask, raise.
bool IsTerminal(int fd) {
  termios modes{};
  return ::tcgetattr(fd, &modes) == 0;
}

void SendAll(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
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
  SendAll(STDOUT_FILENO, text, N - 1);
}

static_assert(TERMINAL_PANEL_LAST_ROW == 29, "the exit sequence names row 30");

void HoldErrors() {
  if (!IsTerminal(STDERR_FILENO)) return;
  if (heldErrors[0] < 0) {
    if (::pipe(heldErrors) != 0) {
      heldErrors[0] = heldErrors[1] = -1;
      return;
    }
    for (int fd : heldErrors) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
      ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  if (terminalErrors < 0) terminalErrors = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (terminalErrors >= 0) ::dup2(heldErrors[1], STDERR_FILENO);
}

void ReleaseErrors() {
  if (terminalErrors < 0) return;
  ::dup2(terminalErrors, STDERR_FILENO);
  char chunk[512];
  for (;;) {
    const ssize_t n = ::read(heldErrors[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    SendAll(STDERR_FILENO, chunk, static_cast<std::size_t>(n));
  }
}

void OnTerminatingSignal(int signalNumber) {
  const int savedErrno = errno;
  RestoreTerminal();
  errno = savedErrno;
  // The handler was installed to run once (SA_RESETHAND) and without
  // blocking its own signal (SA_NODEFER), so this ends the process with the
  // signal's default action.
  ::raise(signalNumber);
}

void OnStopSignal(int signalNumber);

void InstallStopHandler(int signalNumber) {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_NODEFER | SA_RESTART;
  ::sigaction(signalNumber, &action, nullptr);
}

// Ctrl+Z: the terminal is left as at exit, so that the shell's prompt lands
// below the panel in plain colours; the process then stops as the signal
// asks. When it goes on, the cursor is hidden again and the panel is marked
// for a whole new drawing.
void OnStopSignal(int signalNumber) {
  const int savedErrno = errno;
  RestoreTerminal();
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  ::sigaction(signalNumber, &stop, nullptr);
  ::raise(signalNumber);  // stops here until SIGCONT
  InstallStopHandler(signalNumber);
  PrepareTerminal();
  resumed.store(true);
  errno = savedErrno;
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
  if (!IsTerminal(STDOUT_FILENO)) return;
  restored.clear();
  Send("\x1b[?25l");  // hide the cursor
  HoldErrors();
}

void RestoreTerminal() {
  if (restored.test_and_set()) return;
  if (!IsTerminal(STDOUT_FILENO)) return;
  // Plain colours, cursor shown, column 1 of row 30 (below the panel).
  Send("\x1b[0m\x1b[?25h\x1b[30;1H");
  ReleaseErrors();
}

bool TerminalResumed() { return resumed.exchange(false); }

void ErasePanelRows() {
  if (!IsTerminal(STDOUT_FILENO)) return;
  char sequence[vt::ERASE_ROWS_SIZE];
  SendAll(STDOUT_FILENO, sequence, vt::EraseRowsSequence(TERMINAL_PANEL_LAST_ROW, sequence));
}

void InstallTerminalSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnTerminatingSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  // The faults too (an abort after an uncaught exception, a crash): their
  // last words were written to standard error and must reach the user.
  for (int signalNumber :
       {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
    // A signal ignored by whoever started us (nohup, a background job of a
    // non-interactive shell) stays ignored.
    struct sigaction before {};
    if (::sigaction(signalNumber, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    if (signalNumber == SIGTSTP) {
      InstallStopHandler(signalNumber);
    } else {
      ::sigaction(signalNumber, &action, nullptr);
    }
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
