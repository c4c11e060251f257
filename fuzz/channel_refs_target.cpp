// The reader of the channel-reference XML (<channel id="...">REFERENCE</channel> <!--name-->) on
// arbitrary bytes.

#include <cstdint>

#include "base/errors.h"
#include "formats/epg.h"
#include "fuzz_support.h"

using namespace brenvik;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_logs();
    try {
        (void)parse_channel_refs(fuzz::as_text(data, size));
    } catch (const Error&) {
        return 0;
    }
    return 0;
}
