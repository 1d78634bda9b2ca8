#pragma once

#include <sys/mman.h>

// madvise() advice that maps and writes every page of a range in one call (Linux 5.14);
// older headers lack the name. A kernel without it refuses the call.
#ifdef MADV_POPULATE_WRITE
constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
constexpr int kPopulateWrite = 23;
#endif
