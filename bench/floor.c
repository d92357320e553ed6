/* The floor of a listing: writes the lines of a prepared listing with exactly one write(2) per
 * line to standard error and one to "Res.txt" in the working directory, as a program must at
 * least do. Usage: trajectory_floor LISTING. Exit status 0, or 1 on any failure. */
#define _GNU_SOURCE /* O_CLOEXEC, MAP_POPULATE */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

/* Returns 0 when all of [text, text + size) reached fd in one write (or a few, if cut short). */
static int write_all(int fd, const char* text, size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, text, size);
    if (written < 0) return -1;
    text += written;
    size -= (size_t)written;
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s LISTING\n", argv[0]);
    return 1;
  }
  const int in = open(argv[1], O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (in < 0 || fstat(in, &info) != 0) {
    perror(argv[1]);
    return 1;
  }
  const size_t size = (size_t)info.st_size;
  /* Mapped, not read: the listing is on hand like a program's own computed lines. */
  const char* text = "";
  if (size > 0) {
    void* map = mmap(NULL, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, in, 0);
    if (map == MAP_FAILED) {
      perror(argv[1]);
      return 1;
    }
    text = map;
  }
  const int out = open("Res.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) {
    perror("Res.txt");
    return 1;
  }
  int failed = 0;
  for (const char* line = text; line != text + size;) {
    const char* end = memchr(line, '\n', (size_t)(text + size - line));
    end = end == NULL ? text + size : end + 1;
    failed |= write_all(STDERR_FILENO, line, (size_t)(end - line));
    failed |= write_all(out, line, (size_t)(end - line));
    line = end;
  }
  failed |= close(out);
  return failed != 0;
}
