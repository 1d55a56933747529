#include <malloc.h>

#include "app/wiring.h"
#include "core/startup.h"

int main(int argc, char** argv) {
  // Each connection runs on a thread of its own, with its own heap in glibc's
  // allocator, which by default gives the free top of that heap back to the
  // system once it passes 128 KiB and takes any block above 128 KiB from mmap.
  // An answer of tens of kilobytes (the live state of a busy floor), freed
  // after every request, then made every poll fault its pages in again and
  // flush the other cores' TLBs: more time than building the answer. Fixed
  // limits keep that memory in the heap for the next request (and stop glibc
  // from moving them on its own).
  mallopt(M_MMAP_THRESHOLD, 16 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  vt::runMain(argc, argv, vt::wire);
}
