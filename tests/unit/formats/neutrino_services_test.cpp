/*
 * Tests the services file reader and writer: text is written into a temporary folder, get_services
 * turns it into a flat list of Service records, and NeutrinoServicesWriter or write_services turns
 * a list back into the document. Each Service carries the attributes of its network element, its
 * TS element and its own S element as joined strings, and its accessors derive frequencies,
 * positions, types and ids from them. The tests cover deriving fields, logging single bad values,
 * refusing truncated or malformed files, exact writer output, and reading back unchanged after a
 * save, including through the facade that picks a format by settings type.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "base/files.h"
#include "base/log.h"
#include "formats/errors.h"
#include "formats/facade.h"
#include "formats/neutrino/services.h"
#include "model/code_tables.h"
#include "stderr_capture.h"
#include "test_env.h"

namespace brenvik::neutrino {
namespace {

using testing::HasSubstr;

// Folder of the real settings fixture; the trailing slash lets SERVICES_FILE be joined to it by
// plain concatenation, as every folder in this file is.
std::string real_set() {
    return std::string(BRENVIK_FIXTURES) + "/neutrino-pathauf-astra192/";
}

// A folder holding services.xml with the text.
std::string folder_with(const std::string& services) {
    // The file name is appended by concatenation, so the returned folder is relied on to end in a
    // separator.
    const auto folder = test::temp_folder("neutrino");
    test::write_text(folder + SERVICES_FILE, services);
    return folder;
}

// Shortcut used by most tests: the list exactly as get_services reads it from a folder holding
// only the given text.
std::vector<Service> read(const std::string& services) {
    return get_services(folder_with(services));
}

// Cable first on purpose: the list still starts with the satellite services.
const std::string MIXED =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<zapit api=\"4\">\n"
    "\t<cable name=\"Kabel\" flags=\"9\">\n"
    "\t\t<TS id=\"0001\" on=\"0085\" frq=\"346000\" inv=\"2\" sr=\"6900000\" fec=\"0\" mod=\"5\">\n"
    "\t\t\t<S i=\"000a\" n=\"Cable One\" t=\"1\" s=\"1\"/>\n"
    "\t\t\t<S i=\"000b\" n=\"Cable Two\" t=\"2\" s=\"7\"/>\n"
    "\t\t</TS>\n"
    "\t</cable>\n"
    "\t<sat name=\"Astra 19.2E\" position=\"192\" diseqc=\"-1\">\n"
    "\t\t<TS id=\"0000\" on=\"0071\" frq=\"10714999\" inv=\"2\" sr=\"22000000\" fec=\"2\" pol=\"1\" "
    "mod=\"9\" sys=\"1\">\n"
    "\t\t\t<S i=\"00Ab\" n=\"HD &amp; Co\" v=\"7da\" t=\"19\" s=\"1\" num=\"1\"/>\n"
    "\t\t\t<S i=\"0002\" api=\"9\"/>\n"
    "\t\t</TS>\n"
    "\t</sat>\n"
    "\t<terrestrial name=\"DVB-T\" flags=\"5\">\n"
    "\t\t<TS id=\"0abc\" on=\"2114\" frq=\"474000\" inv=\"2\">\n"
    "\t\t\t<S i=\"0301\" n=\"Terrestrial\" t=\"16\" s=\"1\"/>\n"
    "\t\t</TS>\n"
    "\t</terrestrial>\n"
    "\t<sat name=\"Hotbird\" position=\"-50\">\n"
    "\t\t<TS id=\"1\" on=\"fff1\" frq=\"11000000\" sr=\"27500000\">\n"
    "\t\t\t<S i=\"1\" n=\"West\"/>\n"
    "\t\t</TS>\n"
    "\t</sat>\n"
    "</zapit>\n";

// Each level's attributes travel in the record as read; the shown fields come from them.
TEST(NeutrinoServices, ReadsEveryFieldOfEachNetworkKind) {
    // Registers a name for transport id 0x71, the on of the first satellite TS, so package() of
    // its services resolves to it; the service on fff1 has no entry and gets an empty package
    // below.
    add_provider(0x71, "Provider 113");
    const auto services = read(MIXED);
    ASSERT_EQ(services.size(), 6u);

    std::vector<std::string> order;
    for (const auto& service : services) {
        order.emplace_back(service.service());
    }
    // The file lists cable, satellite, terrestrial, satellite, yet the list comes out as
    // satellite, terrestrial, cable, with both sat elements first in their file order and the S
    // without n giving an empty name.
    EXPECT_EQ(order,
              (std::vector<std::string>{"HD & Co", "", "West", "Terrestrial", "Cable One", "Cable Two"}));

    const Service& sat = services[0];
    // Attributes are joined as name_::_value pairs separated by _:::_, in file order; flags_cas
    // carries those of the enclosing network element.
    EXPECT_EQ(sat.flags_cas(), "name_::_Astra 19.2E_:::_position_::_192_:::_diseqc_::_-1");
    EXPECT_EQ(sat.transponder_type(), "s");
    EXPECT_FALSE(sat.coded);
    EXPECT_FALSE(sat.locked);
    EXPECT_FALSE(sat.hide);
    EXPECT_EQ(sat.package(), "Provider 113");
    EXPECT_EQ(sat.service_type(), "TV (HD)");  // 0x19 = 25
    EXPECT_EQ(sat.picon_id(), "0007100Ab.png");
    EXPECT_EQ(sat.ssid(), "00Ab");
    // For satellites frq and sr are cut to thousands by integer division: 10714999 gives 10714 and
    // 22000000 gives 22000; the terrestrial and cable checks below show their frequency passed as
    // written.
    EXPECT_EQ(sat.freq(), "10714");
    EXPECT_EQ(sat.rate(), "22000");
    EXPECT_EQ(sat.pol(), "V");
    EXPECT_EQ(sat.fec(), "2/3");
    EXPECT_EQ(sat.system(), "DVB-S2");
    // position counts tenths of a degree, negative for west: 192 gives 19.2E and, below, -50 gives
    // 5.0W.
    EXPECT_EQ(sat.pos(), "19.2E");
    // data_id is the S element's attributes with entities decoded (&amp; became &), followed by
    // the root's api, which is where the writer later takes the root's api from.
    EXPECT_EQ(sat.data_id(),
              "i_::_00Ab_:::_n_::_HD & Co_:::_v_::_7da_:::_t_::_19_:::_s_::_1_:::_num_::_1_:::_api_::_4");
    EXPECT_EQ(sat.fav_id(), "0:71:Ab");  // id 0000 gives "0"; letters as stored
    EXPECT_EQ(
        sat.transponder(),
        "id_::_0000_:::_on_::_0071_:::_frq_::_10714999_:::_inv_::_2_:::_sr_::_22000000_:::_fec_::_2_:::_"
        "pol_::_1_:::_mod_::_9_:::_sys_::_1");

    // No t: the type is Data; no s: DVB-S; no n: empty name; an api of its own is replaced.
    const Service& bare = services[1];
    EXPECT_EQ(bare.service_type(), "Data");
    EXPECT_EQ(bare.system(), "DVB-S");
    EXPECT_EQ(bare.data_id(), "i_::_0002_:::_api_::_4");
    // Leading zeros are dropped from each part: i 0002 gives 2, while 00Ab kept its letter case as
    // Ab.
    EXPECT_EQ(bare.fav_id(), "0:71:2");

    const Service& west = services[2];
    EXPECT_EQ(west.pos(), "5.0W");
    EXPECT_EQ(west.pol(), "H");  // no pol counts as 0
    // Without a fec attribute there is no FEC text at all, not a default.
    EXPECT_EQ(west.fec(), std::nullopt);
    // fff1 was never registered with add_provider, so the package is empty rather than an error.
    EXPECT_EQ(west.package(), "");

    const Service& terrestrial = services[3];
    EXPECT_EQ(terrestrial.transponder_type(), "t");
    EXPECT_EQ(terrestrial.service_type(), "TV (H264)");  // 0x16 = 22
    EXPECT_EQ(terrestrial.freq(), "474000");
    // No sr on the terrestrial TS, so the rate falls back to 0.
    EXPECT_EQ(terrestrial.rate(), "0");
    EXPECT_EQ(terrestrial.pol(), std::nullopt);
    EXPECT_EQ(terrestrial.fec(), std::nullopt);
    // The same s="1" reads DVB-S2 on a satellite and DVB-T2 here: the system text depends on the
    // network kind.
    EXPECT_EQ(terrestrial.system(), "DVB-T2");
    EXPECT_EQ(terrestrial.pos(), "T");
    // Built from TS id, on and i with leading zeros dropped: 0abc, 2114 and 0301 give
    // abc:2114:301.
    EXPECT_EQ(terrestrial.fav_id(), "abc:2114:301");

    const Service& cable = services[4];
    EXPECT_EQ(cable.transponder_type(), "c");
    EXPECT_EQ(cable.freq(), "346000");
    // The cable rate is 0 although its TS carries sr=6900000; only the satellite case above
    // derives a rate from sr.
    EXPECT_EQ(cable.rate(), "0");
    EXPECT_EQ(cable.system(), "ANNEX_C");
    EXPECT_EQ(cable.pos(), "C");
    EXPECT_EQ(services[5].system(), std::nullopt);  // s="7" is no cable system
    // t="2" gives Radio, against t="1" giving TV in the next test.
    EXPECT_EQ(services[5].service_type(), "Radio");
}

// One bad value costs only that value: it is logged and the rest of the element and of the file
// is read.
TEST(NeutrinoServices, BadValuesAreLoggedAndTheElementKept) {
    const std::string text =
        "<zapit>\n"
        "<sat name=\"S\" position=\"19.2E\">\n"
        "<TS id=\"0001\" on=\"00zz\" frq=\"10.7GHz\" sr=\"22000000\" pol=\"0\">\n"
        "<S i=\"0001\" n=\"Bad type\" t=\"xx\"/>\n"
        "<S i=\"0002\" n=\"Good\" t=\"1\"/>\n"
        "</TS>\n"
        "</sat>\n"
        "</zapit>\n";
    // Captures stderr so the logged parse errors can be checked once the read has finished.
    test::StderrCapture log;
    const auto services = read(text);
    ASSERT_EQ(services.size(), 2u);
    // t="xx" is not hexadecimal, so the type falls back to Data as if t were missing, and the
    // service is still kept.
    EXPECT_EQ(services[0].service_type(), "Data");
    EXPECT_EQ(services[0].package(), "");
    // An unparsable frq is kept as written, not emptied or zeroed.
    EXPECT_EQ(services[0].freq(), "10.7GHz");
    EXPECT_EQ(services[0].rate(), "22000");
    // position 19.2E is not an integer, so the position is taken as 0 and shown as 0.0E.
    EXPECT_EQ(services[0].pos(), "0.0E");
    // The bad on 00zz still goes into fav_id with its leading zeros dropped, giving zz.
    EXPECT_EQ(services[0].fav_id(), "1:zz:1");
    EXPECT_EQ(services[1].service_type(), "TV");
    EXPECT_THAT(log.text(), HasSubstr("Neutrino parsing error [parse sat position]: '19.2E'"));
    EXPECT_THAT(log.text(), HasSubstr("Neutrino parsing error [parse_transponder]: frq '10.7GHz'"));
    EXPECT_THAT(log.text(), HasSubstr("'00zz' is not hexadecimal"));
    EXPECT_THAT(log.text(), HasSubstr("'xx' is not hexadecimal"));
}

// The separators of attribute strings cannot travel inside one: such an attribute is left out
// (and logged) instead of coming back as a broken attribute that makes the saved file unreadable.
TEST(NeutrinoServices, AttributesHoldingTheSeparatorsAreLeftOut) {
    const std::string text =
        "<zapit api=\"4\">\n"
        "<sat name=\"S\" position=\"192\">\n"
        "<TS id=\"0001\" on=\"0001\" frq=\"11000000\" sr=\"22000000\">\n"
        "<S i=\"0001\" n=\"One\" x=\"a_:::_b c\" y=\"a_::_b\" t=\"1\"/>\n"
        "</TS>\n"
        "</sat>\n"
        "</zapit>\n";
    test::StderrCapture log;
    const auto services = read(text);
    ASSERT_EQ(services.size(), 1u);
    // Both x, holding the attribute separator, and y, holding the pair separator, are missing,
    // while the attributes around them keep their order.
    EXPECT_EQ(services[0].data_id(), "i_::_0001_:::_n_::_One_:::_t_::_1_:::_api_::_4");
    EXPECT_THAT(log.text(), HasSubstr("Attribute 'x' of <S> holds the attribute separator"));

    const auto folder = test::temp_folder("out");
    // Writing and reading back must compare equal, so the dropped attributes are gone from the
    // record itself, not merely hidden from data_id.
    NeutrinoServicesWriter(folder, services).write();
    EXPECT_EQ(get_services(folder), services) << "the saved file reads back as what was read";
}

TEST(NeutrinoServices, FailuresOfTheWholeFile) {
    // A folder without the services file is a FileError, not a FormatError.
    EXPECT_THROW(get_services(test::temp_folder("empty")), FileError);
    test::StderrCapture log;
    // An unclosed sat element fails the whole file rather than yielding a shorter list; stderr is
    // captured because the failure is also logged.
    EXPECT_THROW(read("<zapit><sat name=\"a\"></zapit>"), FormatError);
}

// A services file cut short is an error naming it, wherever the cut falls, never a shorter list.
TEST(NeutrinoServices, CutShortFileIsRefused) {
    const std::string whole = read_file(real_set() + SERVICES_FILE);
    test::StderrCapture log;
    // Cuts the real file at one third and two thirds of its byte count, so each cut can fall
    // inside a tag, an attribute or between elements.
    for (const size_t thirds : {1, 2}) {
        SCOPED_TRACE(thirds);
        const auto folder = folder_with(whole.substr(0, whole.size() * thirds / 3));
        try {
            get_services(folder);
            ADD_FAILURE() << "no error";
        } catch (const FormatError& e) {
            // The message starts with the full file path and a colon and names a line.
            EXPECT_THAT(e.what(), testing::StartsWith(folder + SERVICES_FILE + ": "));
            EXPECT_THAT(e.what(), HasSubstr("line "));
        }
    }
    // Cut after a whole element: the root is still open.
    const auto folder = folder_with("<zapit api=\"4\">\n<sat name=\"x\" position=\"192\"/>\n");
    EXPECT_THROW(get_services(folder), FormatError);
}

// The writer groups by network and transponder in order of first appearance, whatever the order
// of the list, and drops the api it keeps in data_id.
TEST(NeutrinoServicesWriter, WritesTheDocumentExactly) {
    const auto services = read(MIXED);
    std::vector<Service> shuffled = {services[4], services[0], services[3],
                                     services[2], services[1], services[5]};
    // Networks come out by kind, satellites then terrestrial then cable, though the shuffled list
    // starts with a cable service; the 19.2E satellite precedes the one at -50, tabs become four
    // spaces, &amp; is escaped again, and the bare S, read with api 9 replaced by 4, is written
    // with i alone.
    EXPECT_EQ(
        NeutrinoServicesWriter::document(shuffled).to_string(),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<zapit api=\"4\">\n"
        "    <sat name=\"Astra 19.2E\" position=\"192\" diseqc=\"-1\">\n"
        "        <TS id=\"0000\" on=\"0071\" frq=\"10714999\" inv=\"2\" sr=\"22000000\" fec=\"2\" pol=\"1\" "
        "mod=\"9\" sys=\"1\">\n"
        "            <S i=\"00Ab\" n=\"HD &amp; Co\" v=\"7da\" t=\"19\" s=\"1\" num=\"1\"/>\n"
        "            <S i=\"0002\"/>\n"
        "        </TS>\n"
        "    </sat>\n"
        "    <sat name=\"Hotbird\" position=\"-50\">\n"
        "        <TS id=\"1\" on=\"fff1\" frq=\"11000000\" sr=\"27500000\">\n"
        "            <S i=\"1\" n=\"West\"/>\n"
        "        </TS>\n"
        "    </sat>\n"
        "    <terrestrial name=\"DVB-T\" flags=\"5\">\n"
        "        <TS id=\"0abc\" on=\"2114\" frq=\"474000\" inv=\"2\">\n"
        "            <S i=\"0301\" n=\"Terrestrial\" t=\"16\" s=\"1\"/>\n"
        "        </TS>\n"
        "    </terrestrial>\n"
        "    <cable name=\"Kabel\" flags=\"9\">\n"
        "        <TS id=\"0001\" on=\"0085\" frq=\"346000\" inv=\"2\" sr=\"6900000\" fec=\"0\" mod=\"5\">\n"
        "            <S i=\"000a\" n=\"Cable One\" t=\"1\" s=\"1\"/>\n"
        "            <S i=\"000b\" n=\"Cable Two\" t=\"2\" s=\"7\"/>\n"
        "        </TS>\n"
        "    </cable>\n"
        "</zapit>\n"
        "<!-- File was created in Brenvik. Enjoy watching! -->\n");
}

TEST(NeutrinoServicesWriter, KeepsTheApiOfTheFileAndWritesNoOtherKinds) {
    const std::string v5 =
        "<zapit api=\"5\"><sat name=\"S\" position=\"130\"><TS id=\"1\" on=\"2\" frq=\"1\" sr=\"1\">"
        "<S i=\"3\" n=\"x\"/></TS></sat></zapit>";
    auto services = read(v5);
    ASSERT_EQ(services.size(), 1u);
    // The root api of the file, 5 here, travels in data_id.
    EXPECT_THAT(services[0].data_id(), HasSubstr("api_::_5"));

    // A default-built Service marked IPTV with a stream address in fav_id, of a kind this file has
    // no element for.
    Service stream;
    stream.set_service_type("IPTV");
    stream.set_fav_id("http://x::::0::None::None::None::None::::::1");
    services.push_back(stream);

    const auto folder = test::temp_folder("out");
    write_services(folder, services);
    const auto written = read_file(folder + SERVICES_FILE);
    // The written root takes api 5 from the services' data_id instead of the 4 used for an empty
    // list.
    EXPECT_THAT(written, HasSubstr("<zapit api=\"5\">\n"));
    EXPECT_THAT(written, HasSubstr("<S i=\"3\" n=\"x\"/>"));
    EXPECT_THAT(written, testing::Not(HasSubstr("http")));
    // Reading back gives only the satellite service: the IPTV record was not written.
    EXPECT_EQ(get_services(folder), std::vector<Service>{services[0]});
}

TEST(NeutrinoServicesWriter, EmptyListWritesAnEmptyRoot) {
    // With no service to take an api from, the root gets 4 and, having no children, closes itself.
    EXPECT_EQ(NeutrinoServicesWriter::document({}).to_string(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<zapit api=\"4\"/>\n"
              "<!-- File was created in Brenvik. Enjoy watching! -->\n");
}

// The real pathauf settings: every service read, and a save is a fixed point that loses no
// attribute.
TEST(NeutrinoServices, RealSetReadsAndRoundTrips) {
    const auto services = get_services(real_set());
    EXPECT_EQ(services.size(), 1289u);
    std::set<std::string> transponders;
    size_t with_pids = 0;
    for (const auto& service : services) {
        transponders.insert(service.transponder());
        // Counts the services whose S element had a pmt attribute, so lost PID attributes would
        // change the total.
        with_pids += service.data_id().find("pmt_::_") != std::string::npos ? 1 : 0;
        EXPECT_EQ(service.pos(), "19.2E");
    }
    EXPECT_EQ(transponders.size(), 103u);
    EXPECT_EQ(with_pids, 1191u);

    const auto once = test::temp_folder("once");
    const auto twice = test::temp_folder("twice");
    write_services(once, services);
    EXPECT_EQ(get_services(once), services);
    // Compares bytes, not records, so any drift in attribute order or escaping between two saves
    // would show.
    write_services(twice, get_services(once));
    EXPECT_EQ(read_file(twice + SERVICES_FILE), read_file(once + SERVICES_FILE));
}

TEST(NeutrinoServices, FacadeReadsAndWritesNeutrino) {
    const auto folder = folder_with(MIXED);
    // The brenvik:: qualified calls are the facade, which dispatches on SettingsType, not this
    // namespace's get_services; its result must match the format reader's.
    const auto services = brenvik::get_services(folder, SettingsType::NEUTRINO_MP, 0);
    EXPECT_EQ(services.size(), 6u);
    const auto out = test::temp_folder("facade");
    brenvik::write_services(out, services, SettingsType::NEUTRINO_MP, 0);
    EXPECT_EQ(get_services(out), services);
}

}  // namespace
}  // namespace brenvik::neutrino
