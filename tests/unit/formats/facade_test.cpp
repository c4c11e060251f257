#include "formats/facade.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/errors.h"
#include "base/files.h"
#include "base/main_loop.h"
#include "formats/errors.h"
#include "main_loop_helpers.h"
#include "test_env.h"

namespace brenvik {
namespace {

// A write run on a worker reports its end on the main loop; a failed one rethrows there, so a
// caller never takes it for a saved file.
TEST(Facade, WritesOnAWorkerReportSuccessAndFailure) {
    const std::string folder = test::temp_folder("out");
    Service service;
    service.set_data_id("0001:00c00000:0002:0003:1:0");
    service.set_service("Das Erste");
    service.set_flags_cas("p:ARD");
    service.on_transponder =
        TransponderFields{.transponder_type = "s", .transponder = "s 11720000:27500000:0:2:192:2:0"};
    std::vector<Result<void>> results;
    const auto collect = [&](Result<void> result) { results.push_back(std::move(result)); };
    run_task([=] { write_services(folder, {service}, SettingsType::ENIGMA_2, 4); }, collect);
    ASSERT_TRUE(test::pump_until([&] { return results.size() == 1; }));
    EXPECT_NO_THROW(results[0].value());
    EXPECT_NE(read_file(folder + "lamedb").find("Das Erste"), std::string::npos);

    run_task([=] { write_services(folder + "missing/", {service}, SettingsType::ENIGMA_2, 4); }, collect);
    ASSERT_TRUE(test::pump_until([&] { return results.size() == 2; }));
    EXPECT_THROW(results[1].value(), FileError);
    run_task(
        [=] {
            write_bouquets(folder + "missing/", {Bouquets{"TV", "tv", {}}}, SettingsType::ENIGMA_2, false);
        },
        collect);
    ASSERT_TRUE(test::pump_until([&] { return results.size() == 3; }));
    EXPECT_FALSE(results[2].ok());
}

// The kind is decided once, from the folder or the profile; any other kind is one error.
TEST(Facade, TheFolderOrTheKindPicksTheFormat) {
    const std::string enigma = test::temp_folder("enigma");
    test::write_text(enigma + "lamedb5", "eDVB services /5/\n");
    EXPECT_EQ(format_of_folder(enigma).kind(), SettingsType::ENIGMA_2);
    EXPECT_EQ(format_of_folder(enigma).format_version_of(enigma), 5);
    test::write_text(enigma + "lamedb", "eDVB services /4/\n");
    EXPECT_EQ(format_of_folder(enigma).format_version_of(enigma), 4);

    const std::string neutrino = test::temp_folder("neutrino");
    test::write_text(neutrino + "services.xml", "<zapit/>\n");
    EXPECT_EQ(format_of_folder(neutrino).kind(), SettingsType::NEUTRINO_MP);

    const std::string empty = test::temp_folder("empty");
    try {
        format_of_folder(empty);
        ADD_FAILURE() << "a folder without settings has no format";
    } catch (const FormatError& e) {
        EXPECT_NE(std::string(e.what()).find(empty), std::string::npos) << e.what();
    }
    // A kind that a newer configuration file might hold.
    const auto unknown = static_cast<SettingsType>(7);
    EXPECT_THROW(format_for(unknown), FormatError);
    EXPECT_THROW(get_services(enigma, unknown, 4), FormatError);
    EXPECT_THROW(write_services(enigma, {}, unknown, 4), FormatError);
}

// The editor's path (the entries a document holds) and convert's path (the entries as read from
// the folder) write the same bouquet files for lists that nobody changed.
TEST(Facade, BothWaysOfSavingUnchangedBouquetsWriteTheSameFiles) {
    for (const std::string set : {"e2-vhannibal-hotbird-dtt-lombardia", "neutrino-pathauf-astra192"}) {
        const std::string source = std::string(BRENVIK_FIXTURES) + "/" + set + "/";
        const ReceiverFormat& format = format_of_folder(source);
        const auto read = format.read_bouquets(source);
        const auto services = format.read_services(source, format.format_version_of(source));

        const std::string as_read = test::temp_folder("as-read");
        format.write_bouquets_as_read(as_read, source, read, services, false);
        const std::string as_records = test::temp_folder("as-records");
        format.write_held_bouquets(as_records, read, services, false);

        size_t compared = 0;
        for (const auto& entry : std::filesystem::directory_iterator(as_read)) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(read_file(as_read + name) == read_file(as_records + name)) << set << ": " << name;
            ++compared;
        }
        EXPECT_GT(compared, 1u) << set;
    }
}

}  // namespace
}  // namespace brenvik
