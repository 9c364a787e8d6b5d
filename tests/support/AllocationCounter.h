#pragma once

// Counts the bytes held through operator new in the whole program, and the most held at once since the last
// reset. Linking AllocationCounter.cpp into a program replaces its global operator new and delete.

#include <cstddef>

namespace testsupport {

// Bytes allocated through operator new and not yet freed.
std::size_t allocatedBytes();
// The most allocatedBytes() has been since the last resetAllocationPeak().
std::size_t allocationPeak();
void resetAllocationPeak();

} // namespace testsupport
