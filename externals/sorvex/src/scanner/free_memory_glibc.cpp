/*
 * Trims the glibc heaps, asking for no extra padding on top.
 */
#include <malloc.h>

#include "scanner/free_memory.h"

namespace sorvex::scanner {

void ReturnFreeMemory() { malloc_trim(0); }

}  // namespace sorvex::scanner
