// The epg.dat reader (the channel list of the Enigma2 EPG cache) on arbitrary bytes.

#include <cstdint>

#include "base/errors.h"
#include "formats/epg.h"
#include "fuzz_support.h"

using namespace brenvik;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_logs();
    try {
        (void)read_epg_refs(fuzz::as_text(data, size));
    } catch (const Error&) {
        return 0;
    }
    return 0;
}
