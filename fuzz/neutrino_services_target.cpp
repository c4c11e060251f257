// The Neutrino services.xml reader on arbitrary text (through the ampersand repair), and the
// writer on whatever it reads.

#include <cstdint>
#include <cstdio>

#include "base/errors.h"
#include "formats/neutrino/services.h"
#include "formats/neutrino/xml.h"
#include "fuzz_support.h"

using namespace brenvik;

// Rejects input the parser or reader refuses, writes the services read, and with round-trip checks
// on requires the written document to read back and write out byte for byte the same.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_logs();
    std::vector<Service> services;
    try {
        const auto document = neutrino::XmlHandler::parse_text(fuzz::as_text(data, size), "services.xml");
        services = neutrino::NeutrinoServicesReader::services_of(document);
    } catch (const Error&) {
        return 0;
    }
    // The write is outside the try, so an Error from writing escapes and ends the run as a crash.
    const auto text = neutrino::NeutrinoServicesWriter::document(services).to_string();
    if (fuzz::roundtrip_checks()) {
        std::vector<Service> again;
        try {
            again = neutrino::NeutrinoServicesReader::services_of(
                neutrino::XmlHandler::parse_text(text, "written"));
        } catch (const Error& error) {
            // The reason and the written text are printed first so that the failing document can
            // be seen.
            std::fprintf(stderr, "%s\n%s\n", error.what(), text.c_str());
            fuzz::fail("the written services.xml cannot be read back");
        }
        // The second write is compared as text with the first; the service lists themselves are
        // not compared.
        if (neutrino::NeutrinoServicesWriter::document(again).to_string() != text) {
            fuzz::fail("writing what was read from the written services.xml changes it");
        }
    }
    return 0;
}
