// The lamedb5 reader on an arbitrary file, and the writers on whatever it reads. The reader takes
// a folder only, so each input goes through a file of a scratch folder.

#include <cstdint>

#include "base/errors.h"
#include "formats/enigma/lamedb.h"
#include "fuzz_support.h"

using namespace brenvik;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_logs();
    static const fuzz::ScratchFolder scratch("brenvik-fuzz-lamedb5");
    static const std::string folder = scratch.subfolder("in");
    fuzz::write_file(folder + "lamedb5", fuzz::as_text(data, size));

    const enigma::LameDbReader reader(folder, 5);
    std::vector<Service> services;
    try {
        services = reader.parse();
    } catch (const Error&) {
        return 0;
    }
    const auto text5 = enigma::lamedb_text(services, 5);
    const auto text4 = enigma::lamedb_text(services, 4);
    if (fuzz::roundtrip_checks()) {
        // The writer leaves out empty "p:" entries, so the records may change once; the file
        // written must then stay as it is.
        fuzz::write_file(folder + "lamedb5", text5);
        if (enigma::lamedb_text(reader.parse(), 5) != text5) {
            fuzz::fail("writing what was read from a written lamedb5 changes it");
        }
    }
    return 0;
}
