/*
 * Tests the editing of one service and its transponder through TransponderDetails and
 * ServiceDetails, and how a Document takes such an edit in. Enigma2 records are made by parsing a
 * tiny lamedb text with LameDbReader, and the Neutrino record is built directly. A details object
 * is built from a record. Fields are read with text() and changed with set_text(), and
 * transponder() or service() then rebuilds the text or a new Service; these throw EditError while
 * any field is invalid. The document tests hand the rebuilt Service to update_service and check
 * that keys, bouquet entries, the lock list and saved files follow. Round trips reload what was
 * rebuilt.
 */
#include "document/service_details.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "base/errors.h"
#include "base/files.h"
#include "document/document.h"
#include "document/picons.h"
#include "document/save.h"
#include "edit_fixtures.h"
#include "formats/enigma/lamedb.h"
#include "model/identifiers.h"
#include "test_env.h"

namespace brenvik::document {
namespace {

using T = TransponderField;
using S = ServiceField;
using TransponderTexts = std::map<TransponderField, std::string>;
using Texts = std::map<ServiceField, std::string>;

// One Enigma2 service read from a database holding just it.
Service enigma_service(const std::string& transponder, const std::string& tail = "p:Test",
                       const std::string& data_line = "0001:00c00000:0002:0003:19:5") {
    // A minimal services database with a header, one transponder under the key transponder_key
    // makes from the data line, and one service: its data line, the name "A" and the tail line.
    // With the defaults the service has SID 0001 in namespace 00c00000.
    const std::string text = "eDVB services /4/\ntransponders\n" + transponder_key(data_line) + "\n\t" +
                             transponder + "\n/\nend\nservices\n" + data_line + "\nA\n" + tail + "\nend\n";
    const auto services = enigma::LameDbReader().get_services_list(text);
    // If the reader yields anything but exactly one service, throwing fails the test instead of
    // indexing an empty or unexpected list.
    if (services.size() != 1) {
        throw std::runtime_error("no service read");
    }
    return services[0];
}

// The Neutrino record is assembled from texts, not parsed. Its identifiers are hex: SID 0x28
// appears in data_id as 0028 and at the end of fav_id "44d:1:28", and the transponder id 0x44d
// appears in the attribute text as 044d.
Service neutrino_service() {
    Service service(Service::Texts{
        .flags_cas = "name_::_Astra_:::_position_::_192",
        .service = "Das Erste",
        .package = "",
        .service_type = "TV",
        .picon_id = "44d1028.png",
        .ssid = "28",
        .data_id = "i_::_0028_:::_n_::_Das Erste_:::_t_::_1_:::_s_::_0_:::_api_::_4",
        .fav_id = "44d:1:28",
    });
    // The shown fields (satellite, 11836 MHz, 27500, H, 3/4, DVB-S, 19.2E) sit beside the
    // attribute text they stand for. With no edit, transponder() must return exactly that
    // attribute text.
    service.on_transponder = TransponderFields{"s",
                                               "11836",
                                               "27500",
                                               "H",
                                               "3/4",
                                               "DVB-S",
                                               "19.2E",
                                               "id_::_044d_:::_on_::_0001_:::_frq_::_11836500_:::_inv_::_2_::"
                                               ":_sr_::_27500000_:::_fec_::_3_:::_pol_::_0"};
    return service;
}

// ---- Transponders ----

// Each delivery system: what the fields show, and the text rebuilt after an edit. Values the
// user did not edit keep their stored text, values the dialog does not show stay in place.
TEST(TransponderDetails, ParseAndRebuildPerSystem) {
    // transponder is the stored text. shown lists the field texts expected before any edit, and
    // only the fields named are checked. edits are applied in the map's order, and expected is the
    // rebuilt text.
    struct Case {
        const char* name;
        std::string transponder;
        TransponderTexts shown;
        TransponderTexts edits;
        std::string expected;
    };
    // Read from the cases: 10714250 is shown as 10714, but an edit that leaves the frequency alone
    // keeps 10714250, while typing 11720 writes 11720000. Position 192 shows as 19.2 E, and 5.0 W
    // is written as -50. Switching to DVB-S2 grows the text from 7 to 11 values, and a stream id,
    // PLS code and mode add three more only when all three are given.
    const Case cases[] = {
        {"DVB-S unchanged",
         "s 10714250:22000000:0:2:192:2:0",
         {{T::FREQUENCY, "10714"},
          {T::SYMBOL_RATE, "22000"},
          {T::POLARIZATION, "H"},
          {T::FEC, "2/3"},
          {T::POSITION, "19.2"},
          {T::SIDE, "E"},
          {T::INVERSION, "Auto"},
          {T::SYSTEM, "DVB-S"}},
         {},
         "s 10714250:22000000:0:2:192:2:0"},
        {"DVB-S polarisation only: the frequency shown in MHz stays exact",
         "s 10714250:22000000:0:2:192:2:0",
         {},
         {{T::POLARIZATION, "V"}},
         "s 10714250:22000000:1:2:192:2:0"},
        {"DVB-S frequency, FEC and position",
         "s 10714250:22000000:0:2:192:2:0",
         {},
         {{T::FREQUENCY, "11720"}, {T::FEC, "3/4"}, {T::POSITION, "5.0"}, {T::SIDE, "W"}},
         "s 11720000:22000000:0:3:-50:2:0"},
        {"DVB-S west to east, flags value kept",
         "s 11000000:27500000:1:3:-50:1:4",
         {{T::POSITION, "5.0"}, {T::SIDE, "W"}, {T::INVERSION, "On"}},
         {{T::POSITION, "19.2"}, {T::SIDE, "E"}},
         "s 11000000:27500000:1:3:192:1:4"},
        {"DVB-S to DVB-S2: 11 values, the system value 8 saying DVB-S2",
         "s 11720000:27500000:0:2:192:2:0",
         {},
         {{T::SYSTEM, "DVB-S2"}, {T::MODULATION, "8PSK"}, {T::ROLL_OFF, "25%"}, {T::PILOT, "On"}},
         "s 11720000:27500000:0:2:192:2:0:1:2:1:1"},
        {"DVB-S2 shown",
         "s 11720000:27500000:0:2:192:2:0:4:2:1:1",
         {{T::SYSTEM, "DVB-S2"},
          {T::FLAG, "4"},
          {T::MODULATION, "8PSK"},
          {T::ROLL_OFF, "25%"},
          {T::PILOT, "On"},
          {T::STREAM_ID, ""}},
         {{T::SYMBOL_RATE, "22000"}},
         "s 11720000:22000000:0:2:192:2:0:4:2:1:1"},
        {"DVB-S2 with stream id, PLS code and mode: 14 values",
         "s 11720000:27500000:0:2:192:2:0:4:2:1:1",
         {},
         {{T::STREAM_ID, "5"}, {T::PLS_CODE, "131070"}, {T::PLS_MODE, "Gold"}},
         "s 11720000:27500000:0:2:192:2:0:4:2:1:1:5:131070:1"},
        {"DVB-S2 with the highest PLS code",
         "s 11720000:27500000:0:2:192:2:0:4:2:1:1",
         {},
         {{T::STREAM_ID, "0"}, {T::PLS_CODE, "262142"}, {T::PLS_MODE, "Root"}},
         "s 11720000:27500000:0:2:192:2:0:4:2:1:1:0:262142:0"},
        {"DVB-S2 with one of the three empty: 11 values",
         "s 11720000:27500000:0:2:192:2:0:4:2:1:1",
         {},
         {{T::STREAM_ID, "5"}, {T::PLS_MODE, "Gold"}},
         "s 11720000:27500000:0:2:192:2:0:4:2:1:1"},
        {"DVB-S2 multistream shown and cleared",
         "s 11720000:27500000:0:2:192:2:0:4:2:1:1:5:131070:1",
         {{T::STREAM_ID, "5"}, {T::PLS_CODE, "131070"}, {T::PLS_MODE, "Gold"}},
         {{T::STREAM_ID, ""}},
         "s 11720000:27500000:0:2:192:2:0:4:2:1:1"},
        {"DVB-S2 T2-MI parts stay",
         "s 11720000:27500000:0:2:192:2:0:4:2:1:1:-1:0:1:1:4096",
         {{T::STREAM_ID, ""}, {T::PLS_CODE, ""}, {T::PLS_MODE, ""}},
         {{T::FREQUENCY, "11721"}},
         "s 11721000:27500000:0:2:192:2:0:4:2:1:1:-1:0:1:1:4096"},
        {"DVB-S2 to DVB-S: 7 values",
         "s 11720000:27500000:0:2:192:2:0:4:2:1:1:5:131070:1",
         {},
         {{T::SYSTEM, "DVB-S"}},
         "s 11720000:27500000:0:2:192:2:0"},
        {"DVB-T2 is value 11, value 10 the flags",
         "t 474000000:0:5:5:3:2:4:4:2:1:1:0",
         {{T::FREQUENCY, "474000"},
          {T::BANDWIDTH, "8MHz"},
          {T::FEC, "Auto"},
          {T::CODE_RATE_LP, "Auto"},
          {T::MODULATION, "Auto"},
          {T::TRANSMISSION_MODE, "Auto"},
          {T::GUARD_INTERVAL, "Auto"},
          {T::HIERARCHY, "Auto"},
          {T::INVERSION, "Auto"},
          {T::SYSTEM, "DVB-T2"}},
         {{T::GUARD_INTERVAL, "1/8"}},
         "t 474000000:0:5:5:3:2:2:4:2:1:1:0"},
        {"DVB-T2 to DVB-T keeps the flags and the PLP id",
         "t 474000000:0:5:5:3:2:4:4:2:1:1:3",
         {},
         {{T::SYSTEM, "DVB-T"}},
         "t 474000000:0:5:5:3:2:4:4:2:1:0:3"},
        {"terrestrial eleventh value stays",
         "t 474000000:0:5:5:3:2:4:4:2:0:1",
         {},
         {{T::FREQUENCY, "482000"}},
         "t 482000000:0:5:5:3:2:4:4:2:0:1"},
        {"terrestrial short text gets its system",
         "t 474000000:0:5:5:3:2:4:4:2",
         {{T::SYSTEM, ""}},
         {{T::SYSTEM, "DVB-T2"}},
         "t 474000000:0:5:5:3:2:4:4:2:0:1"},
        {"cable: system value 7, flags value 6",
         "c 425000:6875000:2:5:3:4:0",
         {{T::FREQUENCY, "425"},
          {T::SYMBOL_RATE, "6875"},
          {T::INVERSION, "Auto"},
          {T::MODULATION, "QAM256"},
          {T::FEC, "3/4"},
          {T::SYSTEM, "ANNEX_A"}},
         {{T::SYSTEM, "ANNEX_C"}, {T::MODULATION, "QAM64"}},
         "c 425000:6875000:2:3:3:4:1"},
        {"ATSC",
         "a 57000000:2:0:0:0",
         {{T::FREQUENCY, "57000"}, {T::INVERSION, "Auto"}, {T::MODULATION, "Auto"}, {T::SYSTEM, "ATSC"}},
         {{T::MODULATION, "8VSB"}, {T::INVERSION, "Off"}},
         "a 57000000:0:6:0:0"},
    };
    // Each case starts from a fresh record, so the edits of one case never carry into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TransponderDetails details(SettingsType::ENIGMA_2, enigma_service(c.transponder));
        for (const auto& [field, text] : c.shown) {
            EXPECT_EQ(details.text(field), text) << static_cast<int>(field);
        }
        for (const auto& [field, text] : c.edits) {
            details.set_text(field, text);
        }
        // Checked first because transponder() throws while any field is invalid, which would hide
        // which field went wrong.
        EXPECT_EQ(details.invalid_fields(), std::vector<TransponderField>());
        // The text that comes back is also parsed again and compared to fields(), so the dialog's
        // list never shows something a reload would show differently.
        EXPECT_EQ(details.transponder(), c.expected);
        // The list shows what a reload of the saved text shows.
        EXPECT_EQ(details.fields(), *enigma_service(c.expected).on_transponder);
    }
}

// Values the receiver cannot store mark their field, and the transponder is not rebuilt.
TEST(TransponderDetails, RefusesWhatTheReceiverCannotStore) {
    // Each case puts one bad value into a valid DVB-S2 transponder. Some sit on a boundary the
    // parse test crosses: a PLS code of 262142 is accepted there and 262143 is refused here, and a
    // stream id of 5 is accepted while 256 is refused.
    struct Case {
        TransponderField field;
        const char* text;
    };
    const Case cases[] = {
        {T::FREQUENCY, "11a20"}, {T::FREQUENCY, ""}, {T::FREQUENCY, "2147484"}, {T::STREAM_ID, "256"},
        {T::PLS_CODE, "262143"}, {T::FLAG, "-1"},    {T::POSITION, "181"},      {T::POLARIZATION, "X"},
        {T::SYSTEM, "DVB-T"},    {T::SIDE, "N"},     {T::MODULATION, "QAM64"},  {T::PILOT, "Maybe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A new details object per case, so exactly one field is wrong and the invalid list can be
        // compared as a whole.
        TransponderDetails details(SettingsType::ENIGMA_2,
                                   enigma_service("s 11720000:27500000:0:2:192:2:0:4:2:1:1"));
        details.set_text(c.field, c.text);
        const auto invalid = details.invalid_fields();
        // A wrong side marks the position it belongs to.
        EXPECT_EQ(invalid, std::vector<TransponderField>{c.field == T::SIDE ? T::POSITION : c.field});
        // Rebuilding is refused as a whole. No partial text comes out while one field is marked.
        EXPECT_THROW(details.transponder(), EditError);
    }
    // A cable transponder has no position field. Setting one throws at once rather than marking a
    // field.
    TransponderDetails cable(SettingsType::ENIGMA_2, enigma_service("c 425000:6875000:2:5:3:4:0"));
    EXPECT_THROW(cable.set_text(T::POSITION, "19.2"), EditError);
}

// The shown texts are decoded from the attributes: frq 11836500 shows as 11836, fec 3 as 3/4, and
// inv 2 as Auto.
TEST(TransponderDetails, NeutrinoAttributes) {
    TransponderDetails details(SettingsType::NEUTRINO_MP, neutrino_service());
    EXPECT_EQ(details.text(T::FREQUENCY), "11836");
    EXPECT_EQ(details.text(T::FEC), "3/4");
    EXPECT_EQ(details.text(T::INVERSION), "Auto");
    EXPECT_EQ(details.transponder(), neutrino_service().transponder());
    details.set_text(T::POLARIZATION, "V");
    details.set_text(T::POSITION, "13.0");
    // transponder() takes the id to write, so 0x44e turns id 044d into 044e. V turns pol 0 into 1.
    // The position is not part of this text at all, yet the other attributes keep their values and
    // order.
    EXPECT_EQ(
        details.transponder(0x44e),
        "id_::_044e_:::_on_::_0001_:::_frq_::_11836500_:::_inv_::_2_:::_sr_::_27500000_:::_fec_::_3_:::_"
        "pol_::_1");
    // The position typed as 13.0 is held in tenths, 130, and the field list shows it with its side
    // as 13.0E.
    EXPECT_EQ(details.position_tenths(), 130);
    EXPECT_EQ(details.fields().pos, "13.0E");
}

// ---- The service fields ----

// Field values in, the new record out: the data line, key, picon name and tail.
TEST(ServiceDetails, EnigmaRecordFromFields) {
    const std::string transponder = "s 11720000:27500000:0:2:192:2:0";
    const std::string tail = "p:Prov,c:000064,C:0b00,x:abc,f:81";
    // edits are field texts, and flags names the check boxes to set: "keep", "hide", or any other
    // name for is_new. The four strings are the expected data line, key, picon name and tail.
    struct Case {
        const char* name;
        Texts edits;
        std::map<std::string, bool> flags;
        std::string data_id, fav_id, picon_id, flags_cas;
    };
    const Case cases[] = {
        {"nothing changed",
         {},
         {},
         "0001:00c00000:0002:0003:19:5",
         "1:2:3:C00000",
         "1_0_13_1_2_3_C00000_0_0_0.png",
         tail},
        {"the SID: the service number stays",
         {{S::SID, "2"}},
         {},
         "0002:00c00000:0002:0003:19:5",
         "2:2:3:C00000",
         "1_0_13_2_2_3_C00000_0_0_0.png",
         tail},
        {"identifiers at their largest",
         {{S::SID, "65535"},
          {S::NAMESPACE, "4294967295"},
          {S::TRANSPONDER_ID, "4660"},
          {S::NETWORK_ID, "0"},
          {S::SERVICE_TYPE, "25"}},
         {},
         "ffff:ffffffff:1234:0000:25:5",
         "FFFF:1234:0:FFFFFFFF",
         "1_0_19_FFFF_1234_0_FFFFFFFF_0_0_0.png",
         tail},
        {"a video PID of 256",
         {{S::VIDEO_PID, "256"}},
         {},
         "0001:00c00000:0002:0003:19:5",
         "1:2:3:C00000",
         "1_0_13_1_2_3_C00000_0_0_0.png",
         "p:Prov,C:0b00,c:000100,x:abc,f:81"},
        {"PIDs, CA and extra PIDs in their order",
         {{S::AUDIO_PID, "257"},
          {S::PCM_PID, "1"},
          {S::CAS, "C:0B00,C:500"},
          {S::EXTRA_PIDS, "c:050001"},
          {S::PACKAGE, "New"}},
         {},
         "0001:00c00000:0002:0003:19:5",
         "1:2:3:C00000",
         "1_0_13_1_2_3_C00000_0_0_0.png",
         "p:New,C:0B00,C:500,c:000064,c:010101,c:080001,c:050001,x:abc,f:81"},
        {"new checked: bit 0x80 stays",
         {},
         {{"new", true}},
         "0001:00c00000:0002:0003:19:5",
         "1:2:3:C00000",
         "1_0_13_1_2_3_C00000_0_0_0.png",
         "p:Prov,c:000064,C:0b00,x:abc,f:c1"},
        {"all four unchecked: bit 0x80 stays",
         {},
         {{"keep", false}},
         "0001:00c00000:0002:0003:19:5",
         "1:2:3:C00000",
         "1_0_13_1_2_3_C00000_0_0_0.png",
         "p:Prov,c:000064,C:0b00,x:abc,f:80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same transponder and tail for every case, so each expected tail differs from the
        // stored one only by what the case edits.
        ServiceDetails details(SettingsType::ENIGMA_2, enigma_service(transponder, tail));
        for (const auto& [entry, text] : c.edits) {
            details.set_text(entry, text);
        }
        // The flags map holds names, not members, so this picks the member for each name.
        for (const auto& [flag, on] : c.flags) {
            (flag == "keep" ? details.keep : flag == "hide" ? details.hide : details.is_new) = on;
        }
        const Service made = details.service();
        EXPECT_EQ(made.data_id(), c.data_id);
        EXPECT_EQ(made.fav_id(), c.fav_id);
        EXPECT_EQ(made.picon_id(), c.picon_id);
        EXPECT_EQ(made.flags_cas(), c.flags_cas);
        // The ssid is the first four characters of the data line, which is the SID in hex.
        EXPECT_EQ(made.ssid(), c.data_id.substr(0, 4));
        // reference() is the picon name with colons for underscores and without ".png", for
        // example 1:0:13:1:2:3:C00000:0:0:0.
        EXPECT_EQ(details.reference() + ".png", [&] {
            std::string picon = c.picon_id;
            std::replace(picon.begin(), picon.end(), '_', ':');
            return picon;
        }());
        // What a reload of the written record reads.
        const Service back = enigma_service(transponder, std::string(made.flags_cas()), c.data_id);
        EXPECT_EQ(back.fav_id(), made.fav_id());
        EXPECT_EQ(back.picon_id(), made.picon_id());
        EXPECT_EQ(back.coded, made.coded);
        EXPECT_EQ(back.hide, made.hide);
        EXPECT_EQ(back.package(), made.package());
    }
}

// Fields of the data line after the service number (a source id) stay with it.
TEST(ServiceDetails, DataLineKeepsItsLaterFields) {
    // The data line here has seven values. Changing the SID rewrites only the first one, and
    // 1:3:7f after it stays.
    ServiceDetails details(SettingsType::ENIGMA_2, enigma_service("s 11720000:27500000:0:2:192:2:0", "p:Test",
                                                                  "0001:00c00000:0002:0003:1:3:7f"));
    details.set_text(S::SID, "2");
    EXPECT_EQ(details.service().data_id(), "0002:00c00000:0002:0003:1:3:7f");
}

// Derived from the cases: keep is bit 0x01, hide 0x02, use_pids 0x04 and is_new 0x40, so all four
// make f:47. With no bit set, the f entry is dropped. The stored f:01 is replaced in each case,
// since every case sets all four.
TEST(ServiceDetails, FlagsAsTheReceiverReadsThem) {
    struct Case {
        bool keep, hide, pids, is_new;
        const char* tail;
    };
    for (const auto& c :
         {Case{true, false, false, true, "p:Test,f:41"}, Case{false, false, false, false, "p:Test"},
          Case{true, true, true, true, "p:Test,f:47"}, Case{false, true, false, false, "p:Test,f:02"}}) {
        ServiceDetails details(SettingsType::ENIGMA_2,
                               enigma_service("s 11720000:27500000:0:2:192:2:0", "p:Test,f:01"));
        details.keep = c.keep;
        details.hide = c.hide;
        details.use_pids = c.pids;
        details.is_new = c.is_new;
        const Service made = details.service();
        EXPECT_EQ(made.flags_cas(), c.tail);
        EXPECT_EQ(made.hide, c.hide);
    }
}

// Each field that cannot be stored is named, and saving is refused while one is.
TEST(ServiceDetails, InvalidFields) {
    // Beside the range limits, the format rules show here: only plain decimal numbers (no leading
    // space, no 0x), CA entries separated by commas and not semicolons, no trailing comma among
    // the extra PIDs. "C:12345" is refused where "C:500" is accepted.
    struct Case {
        ServiceField field;
        const char* text;
    };
    const Case cases[] = {
        {S::SID, "65536"},
        {S::SID, ""},
        {S::SID, " 1"},
        {S::NAMESPACE, "4294967296"},
        {S::TRANSPONDER_ID, "0x1"},
        {S::NETWORK_ID, "70000"},
        {S::SERVICE_TYPE, ""},
        {S::VIDEO_PID, "65536"},
        {S::PCM_PID, "1a"},
        {S::HE_AAC_PID, "-1"},
        {S::CAS, "C:0B00;C:0500"},
        {S::CAS, "C:12345"},
        {S::EXTRA_PIDS, "c:5x0001"},
        {S::EXTRA_PIDS, "c:050001,"},
        // A comma would split the provider into two tail entries.
        {S::PACKAGE, "Sky, Inc"},
    };
    for (const auto& c : cases) {
        ServiceDetails details(SettingsType::ENIGMA_2, enigma_service("s 11720000:27500000:0:2:192:2:0"));
        details.set_text(c.field, c.text);
        EXPECT_EQ(details.invalid_fields(), std::vector<ServiceField>{c.field}) << " '" << c.text << "'";
        // service() must throw EditError with this exact text for each bad value.
        try {
            details.service();
            ADD_FAILURE() << c.text << " saved";
        } catch (const EditError& error) {
            EXPECT_STREQ(error.what(), "Error. Verify the data!");
        }
    }
    // A valid CA list together with a blank extra PIDs field is accepted as a starting point for
    // the transponder checks.
    ServiceDetails details(SettingsType::ENIGMA_2, enigma_service("s 11720000:27500000:0:2:192:2:0"));
    details.set_text(S::CAS, "C:0B00,C:500");
    details.set_text(S::EXTRA_PIDS, " ");
    EXPECT_TRUE(details.valid());
    // A bad transponder field is ignored while edit_transponder is off, so a service edit alone is
    // never blocked by the transponder.
    details.transponder.set_text(T::FREQUENCY, "x");
    // A transponder field counts only while transponder editing is on.
    EXPECT_TRUE(details.valid());
    details.edit_transponder = true;
    // Transponder errors are listed on their own list, and invalid_fields() stays empty, yet
    // valid() and service() take both lists into account.
    EXPECT_EQ(details.invalid_transponder_fields(), std::vector<T>{T::FREQUENCY});
    EXPECT_TRUE(details.invalid_fields().empty());
    EXPECT_FALSE(details.valid());
    EXPECT_THROW(details.service(), EditError);
}

TEST(ServiceDetails, NeutrinoRecordFromFields) {
    ServiceDetails details(SettingsType::NEUTRINO_MP, neutrino_service());
    // Neutrino fields are shown in decimal: SID 0x28 as 40, transponder id 0x44d as 1101. The
    // reference joins transponder id, 0001 and the SID in hex, giving 44d00010028.
    EXPECT_EQ(details.text(S::SID), "40");
    EXPECT_EQ(details.text(S::TRANSPONDER_ID), "1101");
    EXPECT_EQ(details.text(S::REFERENCE), "44d00010028");
    EXPECT_EQ(details.service(), neutrino_service());

    // SID 41 is 0x29, so the key, picon name and data_id change from 28 to 29. Type 25 is written
    // as t_::_19 and shown as "TV (HD)". The edited position lands in flags_cas in tenths (130),
    // while the transponder text is untouched.
    details.set_text(S::SID, "41");
    details.set_text(S::SERVICE_TYPE, "25");
    details.edit_transponder = true;
    details.transponder.set_text(T::POSITION, "13.0");
    const Service made = details.service();
    EXPECT_EQ(made.fav_id(), "44d:1:29");
    EXPECT_EQ(made.picon_id(), "44d00010029.png");
    EXPECT_EQ(made.data_id(), "i_::_0029_:::_n_::_Das Erste_:::_t_::_19_:::_s_::_0_:::_api_::_4");
    EXPECT_EQ(made.service_type(), "TV (HD)");
    EXPECT_EQ(made.flags_cas(), "name_::_Astra_:::_position_::_130");
    EXPECT_EQ(made.pos(), "13.0E");

    ServiceDetails named(SettingsType::NEUTRINO_MP, neutrino_service());
    // A name holding the "_::_" separator of these attribute texts is refused.
    named.set_text(S::NAME, "A_::_B");
    EXPECT_EQ(named.invalid_fields(), std::vector<ServiceField>{S::NAME});

    Service cable = neutrino_service();
    // A cable transponder on a Neutrino record is refused by the constructor itself, which is why
    // the real-list test skips non-satellite Neutrino records.
    cable.on_transponder = TransponderFields{"c", "346", "0", {}, {}, "ANNEX_A", "C", "id_::_0001"};
    EXPECT_THROW(ServiceDetails(SettingsType::NEUTRINO_MP, cable), EditError);
}

// Real lists opened and saved without an edit, transponder editing on: every record comes back
// unchanged, whatever its transponder type and tail.
TEST(ServiceDetails, RealListsComeBackUnchanged) {
    // Each fixture set with its settings type and format version.
    struct Case {
        const char* folder;
        SettingsType kind;
        int format;
    };
    const Case cases[] = {
        {"e2-adil820-nilesat-motor", SettingsType::ENIGMA_2, 4},
        {"e2-mtcnl-ziggo-cable", SettingsType::ENIGMA_2, 4},
        {"e2-vhannibal-hotbird-dtt-lombardia", SettingsType::ENIGMA_2, 4},
        {"e2v5-khaledali65-motor", SettingsType::ENIGMA_2, 5},
        {"neutrino-pathauf-astra192", SettingsType::NEUTRINO_MP, 0},
    };
    for (const auto& c : cases) {
        const Document document = load_folder(FIXTURES + c.folder + "/", c.kind, c.format);
        size_t checked = 0;
        for (const RecordId id : document.service_rows()) {
            const Service& record = document.record(id);
            if (c.kind == SettingsType::NEUTRINO_MP && record.transponder_type() != "s") {
                continue;
            }
            // With transponder editing on, every field is parsed and rebuilt, so any loss in the
            // parse or in the rebuild breaks the equality below.
            ServiceDetails details(c.kind, record);
            details.edit_transponder = true;
            ASSERT_TRUE(details.valid()) << c.folder << " " << record.data_id();
            ASSERT_EQ(details.service(), record) << c.folder << " " << record.data_id();
            ++checked;
        }
        // Checks that the set held at least one record the loop could check, so a skipped or empty
        // list cannot pass.
        EXPECT_GT(checked, 0u) << c.folder;
    }
}

// ---- The document ----

// SID 1 changed to 2: the key moves in the services index and in every bouquet that held it,
// with the entries' references; a save and a reload show it.
TEST(ServiceEdit, ChangedKeyFollowsIntoEveryBouquet) {
    // The listener collects every change notice. One update must raise exactly one notice, naming
    // both bouquets that hold A.
    Document document = small_document();
    std::vector<Change> changes;
    document.set_change_listener([&](const Change& change) { changes.push_back(change); });
    const RecordId a = id_of(document, "A");
    ServiceDetails details(SettingsType::ENIGMA_2, document.record(a));
    details.set_text(S::SID, "2");
    // A's SID goes from 1 to 2. The raw reference in a:tv then carries 2 as its fourth value.
    document.update_service(a, details.service());

    EXPECT_EQ(document.find("2:2:3:C00000"), a);
    EXPECT_EQ(document.find("1:2:3:C00000"), std::nullopt);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_TRUE(changes[0].services);
    EXPECT_EQ(changes[0].bouquets, (std::vector<std::string>{"a:tv", "b:tv"}));
    EXPECT_EQ(bouquet_of(document, "a:tv").bouquet.services[0].raw(), "1:0:1:2:2:3:C00000:0:0:0:");
    EXPECT_EQ(bouquet_of(document, "b:tv").bouquet.services[4].data(), "2:2:3:C00000");
    expect_in_step(document);
    expect_written_as_held(document);

    const std::string folder = test::temp_folder("edited");
    // The save goes to a fresh folder, so the reload sees only what this save wrote.
    run_save_job(make_save_job(document, SaveTarget{folder}));
    const Document back = load_folder(folder, SettingsType::ENIGMA_2, 4);
    const auto id = back.find("2:2:3:C00000");
    ASSERT_TRUE(id);
    EXPECT_EQ(back.record(*id).service(), "A");
    EXPECT_EQ(texts(back, "a:tv"), "A B C D E F");
    EXPECT_EQ(bouquet_of(back, "b:tv").bouquet.services[4].data(), "2:2:3:C00000");
}

// A bouquet kept as read (an index line naming another kind of file) is saved from its bytes:
// their reference follows the key too.
TEST(ServiceEdit, KeptBouquetFilesFollowTheKey) {
    // The index gets a FROM BOUQUET line naming a sub-bouquet file that holds A (SID 1) and the
    // service with SID 3. Such a file is saved from the bytes it was read as.
    const std::string folder = small_set();
    test::write_text(
        folder + "bouquets.tv",
        read_file(folder + "bouquets.tv") +
            "#SERVICE 1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userSubBouquet.sub.tv\" ORDER BY bouquet\n");
    test::write_text(folder + "userSubBouquet.sub.tv",
                     "#NAME sub\n#SERVICE 1:0:1:1:2:3:C00000:0:0:0:\n#SERVICE 1:0:1:3:2:3:C00000:0:0:0:\n");
    Document document = load_folder(folder, SettingsType::ENIGMA_2, 4);
    const RecordId a = id_of(document, "A");
    ServiceDetails details(SettingsType::ENIGMA_2, document.record(a));
    details.set_text(S::SID, "2");
    document.update_service(a, details.service());
    const std::string saved = test::temp_folder("kept");
    run_save_job(make_save_job(document, SaveTarget{saved}));
    // Only the line that referred to A has its SID changed, to 2. The SID 3 line and the name line
    // stay as read.
    EXPECT_EQ(read_file(saved + "userSubBouquet.sub.tv"),
              "#NAME sub\n#SERVICE 1:0:1:2:2:3:C00000:0:0:0:\n#SERVICE 1:0:1:3:2:3:C00000:0:0:0:\n");
}

// Neutrino: the key t:on:i moves in the bouquets' entries and their attributes, and a reload finds
// the service under it.
TEST(ServiceEdit, NeutrinoKeyFollowsIntoBouquets) {
    // The search takes the first satellite service that a bouquet holds and that shares its
    // transponder with other services.
    Document document = load_folder(FIXTURES + "neutrino-pathauf-astra192/", SettingsType::NEUTRINO_MP, 0);
    // A satellite service that some bouquet holds.
    RecordId id = NO_RECORD;
    for (const auto& group : document.groups()) {
        for (const auto& bouquet : group.bouquets) {
            for (const RecordId record : bouquet.records) {
                if (id == NO_RECORD && record != NO_RECORD &&
                    document.record(record).transponder_type() == "s" &&
                    document.transponder_services(record).size() > 0) {
                    id = record;
                }
            }
        }
    }
    ASSERT_NE(id, NO_RECORD);
    const std::string old_key(document.record(id).fav_id());
    ServiceDetails details(SettingsType::NEUTRINO_MP, document.record(id));
    // 65000 is 0xfde8, which makes the key end in ":fde8".
    details.set_text(S::SID, "65000");
    const Service edited = details.service();
    const std::string new_key(edited.fav_id());
    ASSERT_TRUE(new_key.ends_with(":fde8")) << new_key;
    // The new key must be free, since update_service refuses a key another service holds unless
    // the caller confirms.
    ASSERT_FALSE(document.find(new_key));
    document.update_service(id, edited);
    expect_in_step(document);
    // Counts the entries that point at the record. After the reload, the same number of entries
    // must hold the service under its new key.
    size_t moved = 0;
    for (const auto& group : document.groups()) {
        for (const auto& bouquet : group.bouquets) {
            for (size_t i = 0; i < bouquet.records.size(); ++i) {
                if (bouquet.records[i] == id) {
                    EXPECT_EQ(bouquet.bouquet.services[i].data(), new_key);
                    ++moved;
                }
            }
        }
    }
    EXPECT_GT(moved, 0u);

    const std::string folder = test::temp_folder("neutrino-edited");
    run_save_job(make_save_job(document, SaveTarget{folder}));
    const Document back = load_folder(folder, SettingsType::NEUTRINO_MP, 0);
    const auto found = back.find(new_key);
    ASSERT_TRUE(found);
    EXPECT_FALSE(back.find(old_key));
    size_t held = 0;
    for (const auto& group : back.groups()) {
        for (const auto& bouquet : group.bouquets) {
            held += std::count(bouquet.records.begin(), bouquet.records.end(), *found);
        }
    }
    EXPECT_EQ(held, moved);
}

// A locked service stays locked under its new reference; a new type reaches the entries'
// references.
TEST(ServiceEdit, LockAndTypeFollowTheService) {
    const std::string folder = small_set();
    // A lock list holding A's reference (SID 1), so A loads as locked.
    test::write_text(folder + "blacklist", "1:0:1:1:2:3:C00000:0:0:0:\n");
    Document document = load_folder(folder, SettingsType::ENIGMA_2, 4);
    const RecordId a = id_of(document, "A");
    ASSERT_TRUE(document.record(a).locked);
    ServiceDetails details(SettingsType::ENIGMA_2, document.record(a));
    details.set_text(S::SID, "2");
    // Type 25 is 0x19, so the new reference reads 1:0:19:2:..., both in the lock list and in the
    // bouquet entry.
    details.set_text(S::SERVICE_TYPE, "25");
    document.update_service(a, details.service());
    EXPECT_EQ(document.blacklist(), std::set<std::string>{"1:0:19:2:2:3:C00000:0:0:0:"});
    EXPECT_EQ(bouquet_of(document, "a:tv").bouquet.services[0].raw(), "1:0:19:2:2:3:C00000:0:0:0:");
    EXPECT_EQ(document.record(a).service_type(), "TV (HD)");

    const std::string saved = test::temp_folder("locked");
    run_save_job(make_save_job(document, SaveTarget{saved}));
    const Document back = load_folder(saved, SettingsType::ENIGMA_2, 4);
    EXPECT_TRUE(back.record(id_of(back, "A")).locked);
    EXPECT_EQ(back.record(id_of(back, "A")).picon_id(), "1_0_19_2_2_3_C00000_0_0_0.png");
}

// A DVB entry's own name stays when its service's key changes.
TEST(ServiceEdit, OwnNamesStayWithTheMovedEntry) {
    Document document = small_document();
    document.set_custom_name("b:tv", 4, "Own A");
    const RecordId a = id_of(document, "A");
    ServiceDetails details(SettingsType::ENIGMA_2, document.record(a));
    // SID 16 is 0x10. The entry's reference changes while its own name and DESCRIPTION line stay
    // attached.
    details.set_text(S::SID, "16");
    document.update_service(a, details.service());
    const auto& entry = bouquet_of(document, "b:tv").bouquet.services[4];
    EXPECT_EQ(entry.raw(), "1:0:1:10:2:3:C00000:0:0:0::Own A\n#DESCRIPTION Own A");
    EXPECT_EQ(texts(document, "b:tv"), "C Old News 1:0:1:99:9:9:C00000:0:0:0: Own A");
    expect_written_as_held(document);
}

// A name-only edit writes the same services file but for the name line.
TEST(ServiceEdit, NameOnlyEditKeepsTheLine) {
    const std::string tail = "p:Prov,c:000064,C:0b00,x:abc,f:81";
    std::string text =
        "eDVB services /4/\ntransponders\n00c00000:0002:0003\n\ts 10714250:22000000:0:2:192:2:0\n"
        "/\nend\nservices\n0001:00c00000:0002:0003:19:5\nA\n" +
        tail + "\nend\n";
    const std::string folder = test::temp_folder("named");
    test::write_text(folder + "lamedb", text);
    test::write_text(folder + "bouquets.tv", "#NAME Bouquets (TV)\n");
    test::write_text(folder + "bouquets.radio", "#NAME Bouquets (Radio)\n");
    Document document = load_folder(folder, SettingsType::ENIGMA_2, 4);
    const std::string saved = test::temp_folder("before");
    // The baseline is a save of the unchanged document, not the input text, so only the rename
    // differs between the two saved files.
    run_save_job(make_save_job(document, SaveTarget{saved}));
    const std::string before = read_file(saved + "lamedb");

    const RecordId id = document.service_rows().at(0);
    ServiceDetails details(SettingsType::ENIGMA_2, document.record(id));
    details.set_text(S::NAME, "Renamed");
    document.update_service(id, details.service());
    const std::string after_folder = test::temp_folder("after");
    run_save_job(make_save_job(document, SaveTarget{after_folder}));
    std::string expected = before;
    // Expected is the baseline with only the name line replaced. The check below shows the
    // baseline still carries the full tail as read.
    expected.replace(expected.find("\nA\n"), 3, "\nRenamed\n");
    EXPECT_EQ(read_file(after_folder + "lamedb"), expected);
    EXPECT_NE(before.find(tail), std::string::npos);
}

// A key another service holds is refused unless confirmed; confirmed, nothing merges.
TEST(ServiceEdit, TakenKeyNeverMerges) {
    Document document = small_document();
    const RecordId a = id_of(document, "A");
    const RecordId c = id_of(document, "C");
    ServiceDetails details(SettingsType::ENIGMA_2, document.record(a));
    // SID 3 gives the key 3:2:3:C00000, which C already holds.
    details.set_text(S::SID, "3");
    const Service edited = details.service();
    try {
        // Without confirmation, the update throws and leaves A's key and its bouquet entry as they
        // were.
        document.update_service(a, edited);
        ADD_FAILURE() << "taken key saved";
    } catch (const EditError& error) {
        EXPECT_STREQ(error.what(), "A similar service is already in this list!");
    }
    EXPECT_EQ(document.record(a).fav_id(), "1:2:3:C00000");
    EXPECT_EQ(bouquet_of(document, "b:tv").bouquet.services[4].data(), "1:2:3:C00000");

    // Confirmed, both records remain (six rows) and share one key. find returns C, the record that
    // held it first, and each bouquet entry keeps pointing at its own record.
    document.update_service(a, edited, true);
    EXPECT_EQ(document.service_rows().size(), 6u);
    EXPECT_EQ(document.find("3:2:3:C00000"), c);
    EXPECT_EQ(document.record(a).fav_id(), "3:2:3:C00000");
    EXPECT_EQ(document.record(c).service(), "C");
    // The entries of each service keep showing it.
    EXPECT_EQ(texts(document, "b:tv"), "C Old News 1:0:1:99:9:9:C00000:0:0:0: A");
    EXPECT_EQ(bouquet_of(document, "b:tv").records[4], a);
    EXPECT_EQ(bouquet_of(document, "b:tv").records[0], c);
    expect_in_step(document);
}

// The transponder edited for one service goes to every service on it.
TEST(ServiceEdit, BulkTransponderUpdate) {
    Document document = small_document();
    const RecordId a = id_of(document, "A");
    // The list names the other services on A's transponder, C and F, but not A itself. So A is
    // updated on its own after them.
    const auto others = document.transponder_services(a);
    EXPECT_EQ(others, (std::vector<RecordId>{id_of(document, "C"), id_of(document, "F")}));
    ServiceDetails details(SettingsType::ENIGMA_2, document.record(a));
    details.edit_transponder = true;
    // 11778 is written as 11778000, and V sets the third value to 1. B, on another transponder,
    // keeps its text.
    details.transponder.set_text(T::FREQUENCY, "11778");
    details.transponder.set_text(T::POLARIZATION, "V");
    const Service edited = details.service();
    document.update_transponder_services(others, edited);
    document.update_service(a, edited);
    for (const char* name : {"A", "C", "F"}) {
        EXPECT_EQ(document.record(id_of(document, name)).transponder(), "s 11778000:27500000:1:2:192:2:0")
            << name;
        EXPECT_EQ(document.record(id_of(document, name)).freq(), "11778") << name;
        EXPECT_EQ(document.record(id_of(document, name)).pol(), "V") << name;
    }
    EXPECT_EQ(document.record(id_of(document, "B")).transponder(), "s 10832000:22000000:1:3:130:2:0");

    const std::string folder = test::temp_folder("bulk");
    run_save_job(make_save_job(document, SaveTarget{folder}));
    const Document back = load_folder(folder, SettingsType::ENIGMA_2, 4);
    EXPECT_EQ(back.record(id_of(back, "F")).freq(), "11778");
}

// ---- Picons ----

TEST(PiconRename, NeverOverwritesAnotherPicon) {
    // RENAMED moves the file. TARGET_TAKEN leaves both files as they are. NONE is returned for a
    // missing source, a missing folder, or a new name that leads out of the folder with "../", and
    // in each of these cases the old file is still there.
    const std::string folder = test::temp_folder("picons");
    const std::string old_name = "1_0_1_1_2_3_C00000_0_0_0.png";
    const std::string new_name = "1_0_1_2_2_3_C00000_0_0_0.png";
    test::write_text(folder + old_name, "old");
    EXPECT_EQ(rename_picon(folder, old_name, new_name), PiconRename::RENAMED);
    EXPECT_FALSE(std::filesystem::exists(folder + old_name));
    EXPECT_EQ(read_file(folder + new_name), "old");

    test::write_text(folder + old_name, "mine");
    EXPECT_EQ(rename_picon(folder, old_name, new_name), PiconRename::TARGET_TAKEN);
    EXPECT_EQ(read_file(folder + old_name), "mine");
    EXPECT_EQ(read_file(folder + new_name), "old");

    EXPECT_EQ(rename_picon(folder, "missing.png", "other.png"), PiconRename::NONE);
    EXPECT_EQ(rename_picon(folder + "none/", old_name, "x.png"), PiconRename::NONE);
    EXPECT_EQ(rename_picon(folder, old_name, "../x.png"), PiconRename::NONE);
    EXPECT_EQ(read_file(folder + old_name), "mine");
}

}  // namespace
}  // namespace brenvik::document
