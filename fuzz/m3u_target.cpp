// The M3U reader on arbitrary bytes, for both receiver kinds (with and without the guess of the
// character set), and the playlist writer on the entries read.

#include <cstdint>

#include "base/errors.h"
#include "formats/iptv.h"
#include "fuzz_support.h"

using namespace brenvik;

namespace {

void read_and_write(std::string_view bytes, SettingsType type, bool detect_encoding) {
    const auto entries = parse_m3u_data(bytes, "fuzz.m3u", type, detect_encoding, {1, 2, 3, 4});
    Bouquet bouquet;
    bouquet.name = "fuzz";
    int number = 0;
    for (const auto& entry : entries) {
        BouquetService item;
        item.set_name(entry.service.service());
        item.type = entry.service.service_type() == "MARKER" ? BqServiceType::MARKER : BqServiceType::IPTV;
        item.set_data(entry.service.fav_id());
        item.num = number++;
        bouquet.services.push_back(std::move(item));
    }
    (void)bouquet_to_m3u(bouquet, type);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_logs();
    const auto bytes = fuzz::as_text(data, size);
    try {
        read_and_write(bytes, SettingsType::ENIGMA_2, true);
        read_and_write(bytes, SettingsType::NEUTRINO_MP, false);
    } catch (const Error&) {
        return 0;
    }
    return 0;
}
