/* Preloaded into a program by the tests: one allocation fails, as it would when memory runs out.
   FAIL_MALLOC_AT=N makes the Nth call, counting every malloc, calloc, realloc and aligned
   allocation of the process from its start, return NULL with errno ENOMEM; every other call is
   passed on to the C library. The C library's own entry points are called directly: looking them
   up with dlsym would itself allocate. */
#define _GNU_SOURCE
#include <errno.h>
#include <stddef.h>
#include <stdlib.h>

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
