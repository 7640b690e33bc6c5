// Handing memory the allocator holds free back to the system.
//
// A large walk allocates and frees tens of megabytes in many small pieces
// (its directory tasks and per-thread blocks); the allocator would keep
// them resident in the host process after the scan. One implementation is
// chosen by the build: free_memory_glibc.cpp where the C library can trim
// its heaps, free_memory_none.cpp elsewhere.
#pragma once

namespace sorvex::scanner {

// Returns the allocator's free memory to the system where it can.
void ReturnFreeMemory();

}  // namespace sorvex::scanner
