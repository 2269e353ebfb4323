#pragma once

// Every EMF record type the format defines, with its name and the handler
// that plays it: the player's table of contents. A record without a handler
// is skipped; so is a type the format does not define.

#include "EmfRecordType.h"

#include <cstdint>
#include <span>
#include <string_view>

class EmfPlayback;

using EmfHandler = void (*)(EmfPlayback&);

struct EmfRecordEntry {
    EmfRecordType type;
    std::string_view name; // as the format names it, without "EMR_"
    EmfHandler play;       // nullptr: skipped
};

// In the order of the record types.
std::span<const EmfRecordEntry> emfRecordTable();

// The entry for a record's type, or nullptr for a type the format does not
// define.
const EmfRecordEntry* findEmfRecord(std::uint32_t type);
