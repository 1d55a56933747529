#include "app/wiring.h"
#include "core/startup.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // A database connection drops its page cache whenever another one has
  // written, and glibc gave each freed cache straight back to the kernel only
  // to fault it in again on the next read: a sixth of a busy floor's CPU.
  // Freed memory up to this much stays with the process for the next use.
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
  vt::runMain(argc, argv, vt::wire);
}
