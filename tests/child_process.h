#pragma once

// Checks that must run in a process of their own: as another user, or under
// a resource limit.
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace qgen::test {

// The user a check runs as to be bound by file permissions: nobody when the
// tests run as root (who may write any file), else the user as is.
inline uid_t UnprivilegedUid() { return ::geteuid() == 0 ? 65534 : ::geteuid(); }
inline gid_t UnprivilegedGid() { return ::geteuid() == 0 ? 65534 : ::getegid(); }

// Runs `check` in a forked child, as UnprivilegedUid() if `unprivileged`.
// `check` returns "" when it passed, else what went wrong; the result is
// that text, or how the child ended if it did not get to say.
inline std::string InChild(const std::function<std::string()>& check, bool unprivileged = false) {
  int channel[2];
  if (::pipe(channel) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid < 0) return "no fork";
  if (pid == 0) {
    ::close(channel[0]);
    if (unprivileged && ::geteuid() == 0) {
      const gid_t gid = UnprivilegedGid();
      const uid_t uid = UnprivilegedUid();
      if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0)
        ::_exit(3);
    }
    const std::string result = check();
    for (size_t done = 0; done < result.size();) {
      const ssize_t n = ::write(channel[1], result.data() + done, result.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string result;
  char buffer[4096];
  for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) result.append(buffer, static_cast<size_t>(n));
  ::close(channel[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return "the child ended by signal " + std::to_string(WTERMSIG(status));
  if (WEXITSTATUS(status) == 3) return "the child could not become an unprivileged user";
  return result;
}

}  // namespace qgen::test
