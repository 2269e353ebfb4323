#pragma once

// What the portable part of this folder asks of the system-specific files
// (Posix.cpp, Windows.cpp). Not for use outside sys/.

#include <cstddef>
#include <cstdint>

namespace sysplatform {

// Memory for LargeBuffer: huge pages from hugePageThreshold bytes on.
std::uint8_t* allocate(std::size_t size); // nullptr when there is none
void release(std::uint8_t* data, std::size_t size) noexcept;

// The error code for "this is a folder, not a file".
int folderError();

} // namespace sysplatform
