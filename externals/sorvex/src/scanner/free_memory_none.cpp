#include "scanner/free_memory.h"

namespace sorvex::scanner {

// This allocator returns large freed regions by itself.
void ReturnFreeMemory() {}

}  // namespace sorvex::scanner
