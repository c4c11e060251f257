// The satellites.xml reader on arbitrary bytes, and the writer on whatever it reads.

#include <cstdint>

#include "base/errors.h"
#include "formats/satellites.h"
#include "fuzz_support.h"

using namespace brenvik;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_logs();
    std::vector<Satellite> satellites;
    try {
        satellites = parse_satellites(fuzz::as_text(data, size));
    } catch (const Error&) {
        return 0;
    }
    const auto text = satellites_to_xml(satellites);
    if (fuzz::roundtrip_checks()) {
        // The records parsed from the written text are compared with those first read, so the
        // writer must carry every field the parser keeps.
        if (parse_satellites(text) != satellites) {
            fuzz::fail("the written satellites.xml reads back differently");
        }
    }
    return 0;
}
