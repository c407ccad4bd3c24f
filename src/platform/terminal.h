#pragma once
// The terminal the program was started from, around the status panel's
// writes: set up at start-up, and left usable at every exit (normal end,
// end after an error, or a signal such as Ctrl+C).

namespace cme {

// The panel's last row; at exit the cursor goes to column 1 of the row
// below it, so that what follows the program starts under the panel.
constexpr int TERMINAL_PANEL_LAST_ROW = 29;

// When standard output is a terminal: hides the cursor, so that the live
// rows rewritten every frame do not flicker, and, when standard error is a
// terminal too, holds back what is written to standard error until
// RestoreTerminal, so that library messages never land inside the panel.
// Arms RestoreTerminal again.
void PrepareTerminal();

// When standard output is a terminal: resets the colours, shows the cursor
// and puts it at column 1 of the row below the panel, then writes what was
// held back from standard error there. Does its work once
// per PrepareTerminal (once at all without it); later calls do nothing.
// Async-signal-safe.
void RestoreTerminal();

// On SIGINT, SIGTERM, SIGHUP and SIGQUIT, and on the faults SIGABRT,
// SIGSEGV, SIGBUS, SIGFPE and SIGILL: RestoreTerminal, then the signal again
// with its default action, so that the program still ends as the signal
// asks. On SIGTSTP (Ctrl+Z): RestoreTerminal, the stop, and once the
// program goes on PrepareTerminal and a mark for TerminalResumed. A signal
// that was ignored when the program started stays ignored.
void InstallTerminalSignalHandlers();

// True once after the program went on from a stop: the shell may have
// written over or scrolled the panel, which must then be drawn whole again.
bool TerminalResumed();

// When standard output is a terminal: empties the panel's rows, before the
// whole panel is written again. Allocates nothing.
void ErasePanelRows();

// From here on SIGINT, SIGTERM and SIGHUP ask the program to end instead of
// ending it at once, so that it can end the way Escape ends it (keeping
// unsaved work): the first one is noted for EndRequestedBySignal; a second
// one ends the program at once like the handlers above. Signals ignored when
// the program started stay ignored.
void DeferTerminatingSignals();

// The signal that asked the program to end, or 0. Async-signal-safe.
int EndRequestedBySignal();

// RestoreTerminal, then the signal with its default action: the program
// ends as the signal asked.
[[noreturn]] void EndBySignal(int signalNumber);

}  // namespace cme
