/*
 * Makes random transponder and service rows and writes them as lamedb and lamedb5 text.
 * make_transponder picks a delivery kind by percentage shares, sets the namespace and ids, and
 * stores its parameters twice: text4 with every value, text5 with at most eleven plus a named
 * suffix. make_service picks type, name, provider, PIDs, caids and flags and records its
 * transponder as an index; it leaves sid to the caller, though data_line and reference read it.
 * The two text writers walk index orders over both vectors and share transponder_key, data_line
 * and tail_entries, which pads for lamedb only.
 */
#include "generated_services.h"

#include <fmt/format.h>

#include <array>
#include <iterator>
#include <span>
#include <string_view>

#include "generated_names.h"

namespace brenvik::bench {

namespace {

// Orbital positions in tenths of a degree (negative = west) with typical original network ids.
struct Satellite {
    int position;
    // Each transponder on this satellite takes one of these three at random.
    std::array<int, 3> onids;
};
constexpr std::array<Satellite, 24> SATELLITES = {{
    {192, {0x0001, 0x0085, 0x0003}},  {130, {0x013e, 0x013f, 0xfbff}},  {282, {0x0002, 0x0003, 0x0059}},
    {235, {0x0003, 0x0055, 0x0068}},  {160, {0x2064, 0x0190, 0x22d4}},  {70, {0x0046, 0x0070, 0x22f1}},
    {90, {0x0046, 0x0055, 0x22d4}},   {360, {0x0070, 0x007e, 0x0004}},  {420, {0x0001, 0x0046, 0x00b0}},
    {390, {0x0001, 0x0046, 0x0002}},  {260, {0x00be, 0x00dd, 0x0101}},  {305, {0x0001, 0x00fa, 0x0203}},
    {48, {0x0056, 0x0096, 0x0003}},   {330, {0x0055, 0x0056, 0x0001}},  {620, {0x0066, 0x0001, 0x3000}},
    {950, {0x0011, 0x0022, 0x0001}},  {-50, {0x0001, 0x0055, 0x20fa}},  {-70, {0x0001, 0x0002, 0x0003}},
    {-80, {0x0001, 0x0055, 0x22d4}},  {-300, {0x0001, 0x0050, 0x2100}}, {-345, {0x0001, 0x0002, 0x0055}},
    {-150, {0x0001, 0x0002, 0x0003}}, {-220, {0x0001, 0x0002, 0x0003}}, {-10, {0x0046, 0x0070, 0x0001}},
}};
constexpr std::array<int, 10> SYMBOL_RATES = {27500000, 22000000, 30000000, 29900000, 27000000,
                                              13910000, 8000000,  45000000, 3255000,  17500000};
constexpr std::array<int, 9> CAIDS = {0x0b00, 0x0500, 0x0100, 0x1802, 0x0d05, 0x0963, 0x1830, 0x09cd, 0x0000};
// The "f:" entries of real databases, in hexadecimal as receivers write them; a few hide the service.
// clang-format off
constexpr std::array<Weighted<std::string_view>, 14> FLAGS = {{
    {"40", 55}, {"1000", 10}, {"10000", 6}, {"1", 4}, {"01", 2}, {"11000", 1}, {"1040", 1}, {"2", 4},
    {"42", 3}, {"6", 1}, {"a", 1}, {"f", 1}, {"8", 1}, {"4", 2}}};
// clang-format on
// Service types (decimal, as the data line holds them): tv, HD, radio, HEVC and data services.
// clang-format off
constexpr std::array<Weighted<int>, 10> SERVICE_TYPES = {{
    {1, 45}, {25, 22}, {2, 14}, {31, 5}, {22, 4}, {10, 1}, {17, 2}, {12, 2}, {0, 3}, {211, 1}}};
// clang-format on

enum class Kind { DvbS, DvbS2, DvbS2Multistream, DvbS2T2mi, Terrestrial, Cable, Atsc };

bool is_hd(int type) {
    // These are the types name_kind treats as HD; type 31 also gets an extra PID entry in
    // make_service.
    return type == 25 || type == 31 || type == 17 || type == 211;
}

Kind pick_kind(Random& random) {
    // Shares in percent, roughly those of a large list for a motorised dish.
    static constexpr std::array<std::pair<Kind, int>, 7> shares = {{{Kind::DvbS, 28},
                                                                    {Kind::DvbS2, 50},
                                                                    {Kind::DvbS2Multistream, 3},
                                                                    {Kind::DvbS2T2mi, 2},
                                                                    {Kind::Terrestrial, 8},
                                                                    {Kind::Cable, 6},
                                                                    {Kind::Atsc, 3}}};
    // The roll walks the shares, which add up to 100, subtracting each one it passes: a roll of 30
    // is not below the 28 of DvbS, leaves 2, and that is below the 50 of DvbS2, so it gives DvbS2.
    auto roll = static_cast<int>(random.below(100));
    for (const auto& [kind, share] : shares) {
        if (roll < share) {
            return kind;
        }
        roll -= share;
    }
    return Kind::Atsc;
}

// Transponder values as the files write them, joined by ":".
std::string join_values(std::span<const long> values) {
    // Values {1, 2, 3} give "1:2:3"; an empty span gives an empty string.
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            text += ':';
        }
        text += std::to_string(values[i]);
    }
    return text;
}

// lamedb pads the cached PIDs to four hex digits; lamedb5 as receivers write it does not.
std::vector<std::string> tail_entries(const ServiceRow& service, bool padded) {
    // Entries come in the order p, c, C, f. Padded output always writes "p:", even when empty, so
    // the entries line of a lamedb service is never blank; unpadded output drops it. Slot 1 with
    // PID 0x21 gives "c:010021" padded and "c:0121" unpadded, and caid 0x500 gives "C:0500" or
    // "C:500".
    std::vector<std::string> entries;
    if (padded || !service.provider.empty()) {
        entries.push_back("p:" + service.provider);
    }
    for (const auto& [slot, pid] : service.pids) {
        entries.push_back(padded ? fmt::format("c:{:02d}{:04x}", slot, pid)
                                 : fmt::format("c:{:02d}{:x}", slot, pid));
    }
    for (const auto caid : service.caids) {
        entries.push_back(padded ? fmt::format("C:{:04x}", caid) : fmt::format("C:{:x}", caid));
    }
    if (!service.flags.empty()) {
        entries.push_back("f:" + service.flags);
    }
    return entries;
}

std::string transponder_key(const TransponderRow& transponder) {
    // The namespace takes eight hex digits, tsid and onid four each: namespace 0x00c00000, tsid
    // 0x3fc and onid 1 give "00c00000:03fc:0001".
    return fmt::format("{:08x}:{:04x}:{:04x}", transponder.ns, transponder.tsid, transponder.onid);
}

NameKind name_kind(int type) {
    // Radio is tested first, then the two types that make_service also gives data-style PIDs, and
    // only then is_hd.
    if (is_radio(type)) {
        return NameKind::Radio;
    }
    if (type == 0 || type == 12) {
        return NameKind::Data;
    }
    return is_hd(type) ? NameKind::HdTv : NameKind::Tv;
}

}  // namespace

TransponderRow make_transponder(Random& random) {
    const Kind kind = pick_kind(random);
    TransponderRow row;
    switch (kind) {
        case Kind::DvbS:
        case Kind::DvbS2:
        case Kind::DvbS2Multistream:
        case Kind::DvbS2T2mi: {
            const auto& satellite = random.pick(std::span<const Satellite>(SATELLITES));
            const long frequency = random.between(10700, 12750) * 1000L;
            const long polarisation = random.chance(0.9) ? random.between(0, 1) : random.between(2, 3);
            // A west position is stored as 3600 plus the position, so -50 becomes 3550, which is
            // 0xdde, and the namespace starts as 0x0dde0000.
            const int high = satellite.position < 0 ? 3600 + satellite.position : satellite.position;
            row.ns = static_cast<std::uint32_t>(high) << 16;
            if (random.chance(0.15)) {
                // Receivers add frequency bits to the namespace of transponders with unreliable ids.
                row.ns |= static_cast<std::uint32_t>((frequency / 1000) | (polarisation & 1) << 15) & 0xffff;
            }
            row.onid = static_cast<std::uint16_t>(random.pick(std::span<const int>(satellite.onids)));
            row.west = satellite.position < 0;
            // Seven values for every satellite kind: frequency, symbol rate, polarisation, a value
            // drawn from between(1, 5) for DvbS or between(1, 9) otherwise, position, and two
            // fixed values.
            std::vector<long> values = {frequency,
                                        random.pick(std::span<const int>(SYMBOL_RATES)),
                                        polarisation,
                                        kind == Kind::DvbS ? random.between(1, 5) : random.between(1, 9),
                                        satellite.position,
                                        2,
                                        0};
            std::string extra5;
            // The other three satellite kinds add four values, reaching eleven; multistream then
            // adds three more and T2MI five.
            if (kind != Kind::DvbS) {
                row.s2 = true;
                values.insert(values.end(),
                              {1, random.chance(0.7) ? 2 : random.between(1, 3), random.between(0, 2), 2});
            }
            if (kind == Kind::DvbS2Multistream) {
                const long is_id = random.between(0, 255);
                const long pls_code = random.between(0, 262143);
                const long pls_mode = random.between(0, 1);
                values.insert(values.end(), {is_id, pls_code, pls_mode});
                extra5 = fmt::format(",MIS/PLS:{}:{}:{}", is_id, pls_code, pls_mode);
            } else if (kind == Kind::DvbS2T2mi) {
                const long plp = random.between(0, 3);
                const long pid = random.chance(0.8) ? 4096 : random.between(32, 8190);
                values.insert(values.end(), {-1, 0, 1, plp, pid});
                extra5 = fmt::format(",T2MI:{}:{}", plp, pid);
            }
            // text5 keeps only the first eleven values and carries the extras in its named suffix
            // instead; DvbS rows, with seven values, are written whole.
            const auto common =
                values.size() > 11 ? std::span<const long>(values).first(11) : std::span<const long>(values);
            row.text4 = "s " + join_values(values);
            row.text5 = "s:" + join_values(common) + extra5;
            break;
        }
        case Kind::Terrestrial: {
            static constexpr std::array<int, 5> onids = {0x20bf, 0x22b0, 0x2114, 0x217c, 0x3301};
            // Terrestrial and ATSC rows both use this fixed namespace, with no position or
            // frequency bits.
            row.ns = 0xeeee0000;
            row.onid = static_cast<std::uint16_t>(random.pick(std::span<const int>(onids)));
            const long system = random.chance(0.4) ? 1 : 0;
            // The frequency steps by 8 from 474 before scaling, so a draw of 2 gives 490000000;
            // the last value is drawn only when system is 1 and is 0 otherwise.
            const std::array<long, 12> values = {(474 + 8L * random.between(0, 48)) * 1000000L,
                                                 random.between(0, 2),
                                                 random.between(0, 5),
                                                 5,
                                                 random.between(0, 3),
                                                 random.between(1, 2),
                                                 random.between(0, 4),
                                                 4,
                                                 2,
                                                 0,
                                                 system,
                                                 system == 1 ? random.between(0, 3) : 0};
            row.text4 = "t " + join_values(values);
            row.text5 = "t:" + join_values(values);
            break;
        }
        case Kind::Cable: {
            static constexpr std::array<int, 4> onids = {0x03e8, 0x0001, 0xa0f0, 0x22d4};
            static constexpr std::array<int, 4> rates = {6875000, 6900000, 6952000, 6111000};
            row.ns = 0xffff0000;
            row.onid = static_cast<std::uint16_t>(random.pick(std::span<const int>(onids)));
            // Cable frequencies step by 8 from 114 before scaling by 1000, so a draw of 0 gives
            // 114000.
            const std::array<long, 7> values = {(114 + 8L * random.between(0, 93)) * 1000L,
                                                random.pick(std::span<const int>(rates)),
                                                2,
                                                random.between(1, 5),
                                                random.between(0, 9),
                                                0,
                                                0};
            row.text4 = "c " + join_values(values);
            row.text5 = "c:" + join_values(values);
            break;
        }
        case Kind::Atsc: {
            row.ns = 0xeeee0000;
            row.onid = static_cast<std::uint16_t>(random.between(0x1000, 0x1fff));
            // Frequencies step by 6 from 54 and add 28615 after scaling, so a draw of 0 gives
            // 54028615.
            const std::array<long, 5> values = {(54 + 6L * random.between(0, 60)) * 1000000L + 28615, 2,
                                                random.chance(0.8) ? 7 : random.between(0, 5), 0,
                                                random.between(0, 1)};
            row.text4 = "a " + join_values(values);
            row.text5 = "a:" + join_values(values);
            break;
        }
    }
    row.tsid = static_cast<std::uint16_t>(random.between(1, 0xfffe));
    return row;
}

// The transponder argument is kept as an index into the vector the text writers later receive.
ServiceRow make_service(Random& random, int transponder) {
    ServiceRow row;
    row.transponder = transponder;
    row.type = pick_weighted(random, SERVICE_TYPES);
    // Most rows keep number 0; the rest draw one from between(1, 999).
    row.number = random.chance(0.9) ? 0 : random.between(1, 999);
    row.name = service_name(random, name_kind(row.type));
    row.provider = random.chance(0.1) ? "" : std::string(provider_name(random));
    // All PIDs derive from one base: with base 0x100 a tv row gets slot 0 = 0x100, slot 1 = 0x101
    // and slot 3 = 0x100, and the optional slots 2 and 4 take 0x103 and 0x102.
    const int base = random.between(0x20, 0x1f00);
    if (is_radio(row.type)) {
        row.pids = {{1, base + 1}, {3, base}};
    } else if (row.type != 0 && row.type != 12) {
        row.pids = {{0, base}, {1, base + 1}, {3, base}};
        if (random.chance(0.3)) {
            row.pids.emplace_back(2, base + 3);
        }
        if (random.chance(0.2)) {
            row.pids.emplace_back(4, base + 2);
        }
        if (row.type == 31 || random.chance(0.05)) {
            // Type 31 always gets slot 5 with value 6; other tv types get it rarely, with value 2.
            row.pids.emplace_back(5, row.type == 31 ? 6 : 2);
        }
    } else if (random.chance(0.5)) {
        // Types 0 and 12 get either no PIDs or this fixed pair; radio rows never get slot 0.
        row.pids = {{3, 0x1fff}, {19, random.between(0x100, 0x1fff)}};
    }
    if (random.chance(0.25)) {
        // Caids are picked independently, so a row may list the same one more than once.
        const int count = random.between(1, 3);
        for (int i = 0; i < count; ++i) {
            row.caids.push_back(random.pick(std::span<const int>(CAIDS)));
        }
    }
    if (random.chance(0.2)) {
        // Most rows keep empty flags, and tail_entries then writes no "f:" entry.
        row.flags = std::string(pick_weighted(random, FLAGS));
    }
    return row;
}

std::string data_line(const ServiceRow& service, const TransponderRow& transponder) {
    // Type and number are decimal and the ids fixed-width hex: sid 0x11 on namespace 0x00c00000,
    // tsid 0x3fc and onid 1, with type 25 and number 0, gives "0011:00c00000:03fc:0001:25:0:0".
    return fmt::format("{:04x}:{:08x}:{:04x}:{:04x}:{}:{}:0", service.sid, transponder.ns, transponder.tsid,
                       transponder.onid, service.type, service.number);
}

// The reference as a bouquet, the blacklist and the editor write it.
std::string reference(const ServiceRow& service, const TransponderRow& transponder, bool upper) {
    // Unlike data_line, every field here is unpadded hex, the type included: the same row gives
    // "1:0:19:11:3FC:1:C00000:0:0:0:" with upper set.
    return upper ? fmt::format("1:0:{:X}:{:X}:{:X}:{:X}:{:X}:0:0:0:", service.type, service.sid,
                               transponder.tsid, transponder.onid, transponder.ns)
                 : fmt::format("1:0:{:x}:{:x}:{:x}:{:x}:{:x}:0:0:0:", service.type, service.sid,
                               transponder.tsid, transponder.onid, transponder.ns);
}

std::string lamedb4_text(const std::vector<TransponderRow>& transponders,
                         const std::vector<int>& transponder_order, const std::vector<ServiceRow>& services,
                         const std::vector<int>& service_order) {
    // Each transponder takes three lines, its key, a tab with text4, and "/"; each service takes
    // three, its data line, its name and its comma-joined entries. Every index in both orders must
    // be in range of its vector, and the orders alone decide what is written and in which
    // sequence.
    std::string text = "eDVB services /4/\ntransponders\n";
    for (const auto index : transponder_order) {
        const auto& transponder = transponders[static_cast<std::size_t>(index)];
        fmt::format_to(std::back_inserter(text), "{}\n\t{}\n/\n", transponder_key(transponder),
                       transponder.text4);
    }
    text += "end\nservices\n";
    for (const auto index : service_order) {
        const auto& service = services[static_cast<std::size_t>(index)];
        const auto entries = tail_entries(service, true);
        fmt::format_to(std::back_inserter(text), "{}\n{}\n{}\n",
                       data_line(service, transponders[static_cast<std::size_t>(service.transponder)]),
                       service.name, fmt::join(entries, ","));
    }
    text += "end\nHave a lot of bugs!\n";
    return text;
}

std::string lamedb5_text(const std::vector<TransponderRow>& transponders,
                         const std::vector<int>& transponder_order, const std::vector<ServiceRow>& services,
                         const std::vector<int>& service_order) {
    // Two comment lines describe the layout; below them each transponder and each service takes a
    // single line.
    std::string text =
        "eDVB services /5/\n"
        "# Transponders: t:namespace:tsid:onid,type:parameters[,MIS/PLS:...][,T2MI:...]\n"
        "# Services: s:sid:namespace:tsid:onid:type:number:source,\"name\"[,p:provider][,c:...]"
        "[,C:...][,f:flags]\n";
    for (const auto index : transponder_order) {
        const auto& transponder = transponders[static_cast<std::size_t>(index)];
        // text5 already starts with its letter and ":", so a line reads like
        // "t:00c00000:03fc:0001,s:...".
        fmt::format_to(std::back_inserter(text), "t:{},{}\n", transponder_key(transponder),
                       transponder.text5);
    }
    for (const auto index : service_order) {
        const auto& service = services[static_cast<std::size_t>(index)];
        fmt::format_to(std::back_inserter(text), "s:{},\"{}\"",
                       data_line(service, transponders[static_cast<std::size_t>(service.transponder)]),
                       service.name);
        // Each unpadded entry follows the quoted name after a comma; a service with no provider,
        // PIDs, caids or flags ends right after the name.
        for (const auto& entry : tail_entries(service, false)) {
            text += ',';
            text += entry;
        }
        text += '\n';
    }
    // The counts are the sizes of the whole vectors, not of the orders written.
    fmt::format_to(std::back_inserter(text), "# done. {} channels and {} services\n", transponders.size(),
                   services.size());
    return text;
}

}  // namespace brenvik::bench
