/* Preloaded into the arm64 programs that the arm64 test runs under qemu-user, never installed.
 * Qt 6.4 starts a child process with clone(CLONE_PIDFD) when waitid(P_PIDFD, ...) says the
 * kernel knows process file descriptors. Debian 12's qemu-user (7.2) passes that waitid to the
 * host kernel, which knows them, but refuses CLONE_PIDFD itself (qemu 8.0 learnt it), so wget
 * and ImageMagick would never start. Here the check answers as a kernel without them does, and
 * Qt starts its children with a plain fork, which qemu-user runs. A real arm64 machine needs none
 * of this. The preload is dropped from the environment at once, so that the children (this
 * machine's own wget and convert) do not inherit it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>

enum { kPidfd = 3 }; /* P_PIDFD */

__attribute__((constructor)) static void ForgetPreload(void) { unsetenv("LD_PRELOAD"); }

long syscall(long number, ...) {
  va_list list;
  va_start(list, number);
  long a[6];
  for (int i = 0; i < 6; ++i) a[i] = va_arg(list, long);
  va_end(list);
  if (number == SYS_waitid && a[0] == kPidfd) {
    errno = EINVAL;
    return -1;
  }
  static long (*real)(long, ...);
  if (!real) real = (long (*)(long, ...))dlsym(RTLD_NEXT, "syscall");
  return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

int waitid(idtype_t type, id_t id, siginfo_t *info, int options) {
  if (type == kPidfd) {
    errno = EINVAL;
    return -1;
  }
  static int (*real)(idtype_t, id_t, siginfo_t *, int);
  if (!real) real = (int (*)(idtype_t, id_t, siginfo_t *, int))dlsym(RTLD_NEXT, "waitid");
  return real(type, id, info, options);
}
