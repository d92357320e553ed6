// The least a start of the command can cost: a C++ program linked with the shared libraries the
// command links (oneTBB among them, loaded though unused) that writes one line.
#include <cstdio>

int main() {
  std::puts("trajectory");
  return 0;
}
