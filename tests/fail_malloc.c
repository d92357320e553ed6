/* Preloaded into a program by the tests: one allocation fails, as it would when memory runs out.
   FAIL_MALLOC_AT=N makes the Nth call, counting every malloc, calloc, realloc and aligned
   allocation of the process from its start, return NULL with errno ENOMEM; every other call is
   passed on to the C library. The C library's own entry points are called directly: looking them
   up with dlsym would itself allocate.
   FAIL_MALLOC_COUNT=FILE: on SIGUSR1 the number of calls so far is written to FILE, as one decimal
   line, whole once the file is there (written beside it and renamed), so that a test can find
   which calls a step of a long-running program makes. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* old, size_t size);
extern void* __libc_memalign(size_t alignment, size_t size);

static unsigned long calls = 0;
static long failing_call = -1; /* -1: not read yet; 0: none */

/* Returns 1 when this call is the one to fail. */
static int fails_now(void) {
  long at = __atomic_load_n(&failing_call, __ATOMIC_RELAXED);
  if (at < 0) {
    const char* setting = getenv("FAIL_MALLOC_AT");
    at = setting != NULL ? atol(setting) : 0;
    if (at < 0) at = 0;
    __atomic_store_n(&failing_call, at, __ATOMIC_RELAXED);
  }
  const unsigned long call = __atomic_add_fetch(&calls, 1, __ATOMIC_RELAXED);
  if (at == 0 || call != (unsigned long)at) return 0;
  errno = ENOMEM;
  return 1;
}

void* malloc(size_t size) { return fails_now() ? NULL : __libc_malloc(size); }

void* calloc(size_t count, size_t size) { return fails_now() ? NULL : __libc_calloc(count, size); }

void* realloc(void* old, size_t size) { return fails_now() ? NULL : __libc_realloc(old, size); }

void* memalign(size_t alignment, size_t size) { return fails_now() ? NULL : __libc_memalign(alignment, size); }

void* aligned_alloc(size_t alignment, size_t size) {
  return fails_now() ? NULL : __libc_memalign(alignment, size);
}

int posix_memalign(void** result, size_t alignment, size_t size) {
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  if (fails_now()) return ENOMEM;
  void* memory = __libc_memalign(alignment, size);
  if (memory == NULL) return ENOMEM;
  *result = memory;
  return 0;
}

static char count_file[4096];
static char count_scratch[4096 + 8];

/* Writes the count with calls that are safe in a signal handler, and none that allocates. */
static void write_count(int signal) {
  (void)signal;
  const int saved = errno;
  char text[32];
  size_t at = sizeof text;
  text[--at] = '\n';
  unsigned long n = __atomic_load_n(&calls, __ATOMIC_RELAXED);
  do {
    text[--at] = (char)('0' + n % 10);
    n /= 10;
  } while (n != 0);
  const int fd = open(count_scratch, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) {
    const ssize_t written = write(fd, text + at, sizeof text - at);
    close(fd);
    if (written == (ssize_t)(sizeof text - at)) rename(count_scratch, count_file);
  }
  errno = saved;
}

__attribute__((constructor)) static void count_on_request(void) {
  const char* file = getenv("FAIL_MALLOC_COUNT");
  if (file == NULL || file[0] == '\0' || strlen(file) >= sizeof count_file) return;
  strcpy(count_file, file);
  strcpy(count_scratch, file);
  strcat(count_scratch, ".part");
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = write_count;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGUSR1, &action, NULL);
}
