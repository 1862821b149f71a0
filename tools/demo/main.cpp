// Demo host: exercises what the library can do so far and says what it did.
#include <cstdio>

int main() {
  std::printf("kyz demo: the foundation is being laid; nothing to exercise yet.\n");
  return 0;
}
