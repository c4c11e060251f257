#include "formats/facade.h"

#include <gtest/gtest.h>

#include "base/errors.h"
#include "base/files.h"
#include "test_env.h"

namespace brenvik {
namespace {

// A write on its worker reports its end through the future; a failed one rethrows there, so a
// caller never takes it for a saved file.
TEST(Facade, AsyncWritesReportSuccessAndFailure) {
    const std::string folder = test::temp_folder("out");
    Service service;
    service.data_id = "0001:00c00000:0002:0003:1:0";
    service.service = "Das Erste";
    service.flags_cas = "p:ARD";
    service.on_transponder =
        TransponderFields{.transponder_type = "s", .transponder = "s 11720000:27500000:0:2:192:2:0"};
    write_services_async(folder, {service}, SettingsType::ENIGMA_2, 4).get();
    EXPECT_NE(read_file(folder + "lamedb").find("Das Erste"), std::string::npos);

    auto failed = write_services_async(folder + "missing/", {service}, SettingsType::ENIGMA_2, 4);
    EXPECT_THROW(failed.get(), FileError);
    auto bouquets =
        write_bouquets_async(folder + "missing/", {Bouquets{"TV", "tv", {}}}, SettingsType::ENIGMA_2, false);
    EXPECT_ANY_THROW(bouquets.get());
}

}  // namespace
}  // namespace brenvik
