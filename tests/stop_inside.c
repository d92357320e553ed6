/* Preloaded into trajectory by the tests: raises SIGTERM at the narrowest moments of drawing a
   picture, as a signal from outside could arrive. STOP_INSIDE names the moment: "mkostemp", just
   after the temporary picture is made; "rename", just after the picture takes its name, once a
   file of the freed temporary name has been made, as another program might. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int stop_inside(const char* moment) {
  const char* chosen = getenv("STOP_INSIDE");
  return chosen != NULL && strcmp(chosen, moment) == 0;
}

/* Returns the next definition of name, the C library's. A function pointer is copied bytewise:
   ISO C has no cast between it and dlsym's object pointer. */
static void find_next(const char* name, void* function, size_t size) {
  void* found = dlsym(RTLD_NEXT, name);
  memcpy(function, &found, size);
}

int mkostemp(char* name, int flags) {
  int (*real)(char*, int);
  find_next("mkostemp", &real, sizeof real);
  const int fd = real(name, flags);
  if (fd >= 0 && stop_inside("mkostemp")) raise(SIGTERM);
  return fd;
}

int rename(const char* from, const char* to) {
  int (*real)(const char*, const char*);
  find_next("rename", &real, sizeof real);
  const int renamed = real(from, to);
  if (renamed == 0 && stop_inside("rename")) {
    const int another = open(from, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (another >= 0) close(another);
    raise(SIGTERM);
  }
  return renamed;
}
