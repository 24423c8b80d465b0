#pragma once
// Shared by the fuzz targets: what every reader's caller does before it reads.
#include <cstddef>
#include <cstdint>

#include "engine/core/Handle.h"

namespace PL {

class AppRoot;

// The editor root the scene readers run under, made on first use and kept:
// the engine's callers keep theirs for the whole run too.
Handle<AppRoot> FuzzEditorRoot();
// The bytes in a new storage buffer, as a storage hands a file to a reader.
uint8_t* FuzzCopy(const uint8_t* data, size_t size);
// Stops the run when a reader breaks its own promise (not for bad input).
[[noreturn]] void FuzzFail(const char* what);
// Log text is dropped: the fuzzer feeds millions of damaged files.
void FuzzQuietLog();

} // namespace PL
