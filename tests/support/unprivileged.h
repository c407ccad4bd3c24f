#pragma once
// Runs a step with an ordinary user's rights, for tests of what a user may
// not write (Linux only: fork and setuid).
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace cme::test {

// The status `attempt` gives in a child process running as the user nobody
// when the tests run as root (who may write any file), else as the user
// itself; CANNOT_DROP_RIGHTS when the rights could not be given up, -1
// when the child did not end normally.
constexpr int CANNOT_DROP_RIGHTS = 99;
inline int ResultUnprivileged(const std::function<int()>& attempt) {
  const pid_t child = ::fork();
  if (child == 0) {
    constexpr uid_t NOBODY = 65534;
    if (::geteuid() == 0 && (::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0)) {
      ::_exit(CANNOT_DROP_RIGHTS);
    }
    ::_exit(attempt());
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace cme::test
