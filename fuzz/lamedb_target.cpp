// The lamedb (format 3 and 4) reader on arbitrary text, and the writers on whatever it reads.

#include <cstdint>

#include "base/errors.h"
#include "formats/enigma/lamedb.h"
#include "fuzz_support.h"

using namespace brenvik;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_logs();
    const enigma::LameDbReader reader;
    std::vector<Service> services;
    try {
        services = reader.get_services_list(fuzz::as_text(data, size));
    } catch (const Error&) {
        return 0;  // refusing bad input is the reader's job
    }
    // Any record the reader makes must be writable in both formats.
    const auto text4 = enigma::lamedb_text(services, 4);
    const auto text5 = enigma::lamedb_text(services, 5);
    if (fuzz::roundtrip_checks()) {
        const auto again = reader.get_services_list(text4);
        if (again != services) {
            fuzz::fail("the records written as format 4 read back differently");
        }
        if (enigma::lamedb_text(again, 4) != text4) {
            fuzz::fail("writing what was read from the written text changes it");
        }
    }
    return 0;
}
