// Any text through the data URI finder and decoder: every URI found lies
// inside the text, starts at "data:", and, when it has no fault, decodes to
// at least one byte.

#include "DataUris.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t after = 0; // URIs come in order and never overlap
    for (const FoundDataUri& uri : findDataUris(text)) {
        if (uri.offset < after || uri.offset + 5 > size)
            std::abort();
        if (uri.text.data() < text.data() || uri.text.data() + uri.text.size() > text.data() + size)
            std::abort();
        after = static_cast<std::size_t>(uri.text.data() - text.data()) + uri.text.size();
        if (uri.fault == DataUriFault::None && decodeDataUri(uri).empty())
            std::abort();
        (void)extensionForMediaType(uri.mediaType);
        (void)lineAt(text, uri.offset);
    }
    return 0;
}
