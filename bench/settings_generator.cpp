/*
 * Builds a receiver settings folder with a chosen number of transponders and services, seeded so
 * that one seed gives one folder. SettingsWriter::run first draws unique transponders, then
 * services spread over them, then writes lamedb and lamedb5 in shuffled order, a blacklist, and
 * the userbouquet files with their two index files. Each step reads what the earlier ones left in
 * the writer's vectors and pools, and every draw comes from the single random generator in a fixed
 * order. Moving, adding or skipping a step therefore changes every file written after it. The
 * counts of what was written build up in counts_, which run returns.
 */
#include "settings_generator.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "generated_names.h"
#include "generated_services.h"
#include "generator_random.h"

namespace brenvik::bench {

namespace {

// Weights of the stream types used in stream references; they sum to 100, so 4097 is drawn 85
// times in 100.
constexpr std::array<Weighted<std::string_view>, 4> STREAM_TYPES = {
    {{"4097", 85}, {"5001", 6}, {"5002", 6}, {"8193", 3}}};

// Truncates any earlier file; a failure to open or to write both leave the stream failed and end
// in the same exception.
void write_file(const std::filesystem::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

// A text file built line by line with the file's own line end.
class Lines {
public:
    // end_ views a string literal, so it stays valid for the whole life of the object.
    explicit Lines(bool crlf) : end_(crlf ? "\r\n" : "\n") {}

    // Every line gets the ending, the last one too, so a file ends with a line end.
    void add(std::string_view line) {
        text_ += line;
        text_ += end_;
    }
    const std::string& text() const { return text_; }

private:
    std::string_view end_;
    std::string text_;
};

// Encodes only ':' (as lower-case %3a), the space and each byte from 0x80 up (upper-case hex, one
// escape per UTF-8 byte); '%', '/' and the rest pass unchanged, e.g. "a b:c" becomes "a%20b%3ac".
// The colon must go because the reference lines separate their fields with colons.
std::string percent_encode(std::string_view url) {
    std::string encoded;
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == ':') {
            encoded += "%3a";
        } else if (c == ' ' || byte >= 0x80) {
            encoded += fmt::format("%{:02X}", byte);
        } else {
            encoded += c;
        }
    }
    return encoded;
}

// Keeps ASCII letters and digits and turns each run of other bytes into a single '_', with none
// leading or trailing: "Das Erste HD" gives "Das_Erste_HD". A name made only of other bytes gives
// an empty key, which callers replace.
std::string ascii_key(std::string_view name) {
    std::string key;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // Checking below 0x80 first keeps the locale from counting high bytes as letters.
        if (byte < 0x80 && (std::isalnum(byte) != 0)) {
            key += c;
        } else if (!key.empty() && key.back() != '_') {
            key += '_';
        }
    }
    while (!key.empty() && key.back() == '_') {
        key.pop_back();
    }
    return key;
}

class SettingsWriter {
public:
    SettingsWriter(const std::filesystem::path& folder, const GeneratorOptions& options)
        : folder_(folder), options_(options), random_(options.seed) {}

    // The order matters: services need the transponders, and the blacklist and bouquets need the
    // services and the tv and radio pools.
    GeneratedCounts run() {
        // Zero services is allowed; a negative count or no transponder is not.
        if (options_.services < 0 || options_.transponders < 1) {
            throw std::invalid_argument("the generator needs at least one transponder");
        }
        // Keeps the average per transponder under the 0xfff0 range that make_services draws
        // service ids from.
        if (options_.services / options_.transponders > 60000) {
            throw std::invalid_argument("too many services for that few transponders");
        }
        std::filesystem::create_directories(folder_);
        make_transponders();
        make_services();
        write_services_files();
        write_blacklist();
        write_bouquets();
        return counts_;
    }

private:
    // Draws until the target number of distinct keys is reached; a row whose namespace, tsid and
    // onid repeat an earlier one is dropped. The key packs ns into the high 32 bits, tsid into
    // bits 16 to 31 and onid into the low 16.
    void make_transponders() {
        std::unordered_set<std::uint64_t> keys;
        while (transponders_.size() < static_cast<std::size_t>(options_.transponders)) {
            auto row = make_transponder(random_);
            const auto key = std::uint64_t{row.ns} << 32 | std::uint64_t{row.tsid} << 16 | row.onid;
            if (keys.insert(key).second) {
                transponders_.push_back(std::move(row));
            }
        }
        counts_.transponders = options_.transponders;
    }

    void make_services() {
        const auto total = static_cast<std::size_t>(options_.services);
        // Owners are picked in a pass of their own so that each transponder's service count is
        // known before its id range is chosen.
        std::vector<int> owner(total);
        std::vector<int> per_transponder(transponders_.size(), 0);
        for (std::size_t i = 0; i < total; ++i) {
            // Every transponder gets a service before any gets a second one.
            owner[i] = i < transponders_.size() ? static_cast<int>(i)
                                                : static_cast<int>(random_.below(transponders_.size()));
            ++per_transponder[static_cast<std::size_t>(owner[i])];
        }
        std::vector<int> next_sid(transponders_.size());
        for (std::size_t t = 0; t < transponders_.size(); ++t) {
            // Each transponder's ids run on from a random start between 1 and 0xfff0 minus its
            // count, so they are distinct on that transponder: with 3 services the start is at
            // most 0xffed and the last id at most 0xffef.
            next_sid[t] = random_.between(1, std::max(1, 0xfff0 - per_transponder[t]));
            // With fewer services than transponders, the ones left without a service are not
            // counted.
            counts_.transponders_used += per_transponder[t] > 0 ? 1 : 0;
        }
        services_.reserve(total);
        for (std::size_t i = 0; i < total; ++i) {
            const auto t = static_cast<std::size_t>(owner[i]);
            auto service = make_service(random_, owner[i]);
            service.sid = static_cast<std::uint16_t>(next_sid[t]++);
            // With 9 services, service 3 is the hidden one; with none, the loop never runs.
            if (i == total / 3) {
                service.flags = "42";  // at least one hidden service
            }
            const auto& transponder = transponders_[t];
            counts_.dvb_s2_services += transponder.s2 ? 1 : 0;
            counts_.west_services += transponder.west ? 1 : 0;
            counts_.coded_services += service.caids.empty() ? 0 : 1;
            // Flags are hex, and bit 0x02 marks a hidden service; "42" is 0x42, which has that bit
            // set.
            if (!service.flags.empty() && (std::stoul(service.flags, nullptr, 16) & 0x02) != 0) {
                ++counts_.hidden_services;
            }
            // Data services stay out of the bouquets, as on receivers.
            if (is_radio(service.type)) {
                radio_pool_.push_back(static_cast<int>(i));
            } else if (is_tv(service.type)) {
                tv_pool_.push_back(static_cast<int>(i));
            }
            services_.push_back(std::move(service));
        }
        counts_.services = options_.services;
    }

    void write_services_files() {
        // Receivers write both files in the order of their hash maps: effectively shuffled.
        std::vector<int> transponder_order(transponders_.size());
        for (std::size_t i = 0; i < transponder_order.size(); ++i) {
            transponder_order[i] = static_cast<int>(i);
        }
        // Both files share the two orders, and the shuffles draw from the same generator, so they
        // move every later draw.
        random_.shuffle(transponder_order);
        std::vector<int> service_order(services_.size());
        for (std::size_t i = 0; i < service_order.size(); ++i) {
            service_order[i] = static_cast<int>(i);
        }
        random_.shuffle(service_order);
        write_file(folder_ / "lamedb",
                   lamedb4_text(transponders_, transponder_order, services_, service_order));
        write_file(folder_ / "lamedb5",
                   lamedb5_text(transponders_, transponder_order, services_, service_order));
    }

    void write_blacklist() {
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < services_.size(); ++i) {
            const auto& service = services_[i];
            // About one service in a hundred is locked, plus the middle one, so any non-empty
            // database locks at least one.
            if (random_.chance(0.01) || i == services_.size() / 2) {
                lines.push_back(reference(service, transponder_of(service)));
                ++counts_.locked_services;
            }
        }
        // Receivers also lock streams and services that have since left the database.
        lines.push_back("4097:0:1:0:0:0:0:0:0:0:http%3a//203.0.113.7%3a8000/adult:Night");
        lines.push_back("1:0:19:1:FFFE:FFFE:10000:0:0:0:");
        // Shuffled, so that the two stray lines do not always end the file.
        random_.shuffle(lines);
        counts_.blacklist_lines = static_cast<int>(lines.size());
        // The blacklist always uses plain line feeds.
        Lines file(false);
        for (const auto& line : lines) {
            file.add(line);
        }
        write_file(folder_ / "blacklist", file.text());
    }

    const TransponderRow& transponder_of(const ServiceRow& service) const {
        return transponders_[static_cast<std::size_t>(service.transponder)];
    }

    // `count` distinct services of the pool in random order (the whole pool when it is smaller).
    std::vector<int> sample(const std::vector<int>& pool, std::size_t count) {
        std::vector<int> picked;
        if (pool.empty()) {
            return picked;
        }
        // More than a quarter of the pool is taken from a shuffled copy; otherwise draws are
        // repeated until enough are distinct, each repeating with a chance of at most a quarter.
        // For a pool of 100, a count of 30 shuffles and a count of 25 draws.
        count = std::min(count, pool.size());
        if (count * 4 > pool.size()) {
            picked = pool;
            random_.shuffle(picked);
            picked.resize(count);
            return picked;
        }
        std::unordered_set<int> seen;
        while (picked.size() < count) {
            const int index = pool[random_.below(pool.size())];
            // Pool values are service indices pushed once each, so distinct values mean distinct
            // services.
            if (seen.insert(index).second) {
                picked.push_back(index);
            }
        }
        return picked;
    }

    // About 30 in 100 named bouquets get a key made from the name, half of them with "__tv_"
    // added. An empty or taken key falls back to "dbe" and the counter in at least two hex digits
    // (counter 10 gives "dbe0a"), skipping keys already held, so every key is unique.
    std::string next_key(std::string_view name) {
        std::string key;
        if (!name.empty() && random_.chance(0.3)) {
            key = ascii_key(name);
            if (!key.empty()) {
                key += random_.chance(0.5) ? "__tv_" : "";
            }
        }
        if (key.empty() || !used_keys_.insert(key).second) {
            do {
                key = fmt::format("dbe{:02x}", dbe_counter_++);
            } while (!used_keys_.insert(key).second);
        }
        return key;
    }

    void add_marker(Lines& file, bool inline_caption) {
        // Marker numbers run on across all bouquet files. Inline markers carry the caption after
        // "::" with upper-case hex, the others lower-case hex; both get a #DESCRIPTION line.
        const auto caption = marker_caption(random_);
        if (inline_caption) {
            file.add(fmt::format("#SERVICE 1:64:{:X}:0:0:0:0:0:0:0::{}", marker_number_++, caption));
        } else {
            file.add(fmt::format("#SERVICE 1:64:{:x}:0:0:0:0:0:0:0:", marker_number_++));
        }
        file.add(fmt::format("#DESCRIPTION {}", caption));
        ++counts_.marker_entries;
    }

    void add_dvb(Lines& file, int index, bool upper, bool own_name) {
        const auto& service = services_[static_cast<std::size_t>(index)];
        auto line = "#SERVICE " + reference(service, transponder_of(service), upper);
        ++counts_.dvb_entries;
        // An own name goes after the reference and again as the description; otherwise the
        // reference stands alone.
        if (own_name) {
            auto name = pick_name_words(random_);
            if (random_.chance(0.3)) {
                name += " HD";
            }
            file.add(line + ":" + name);
            file.add("#DESCRIPTION " + name);
            ++counts_.named_entries;
        } else {
            file.add(line);
        }
    }

    void add_dangling(Lines& file) {
        // A service the receiver no longer has: a namespace no transponder of this folder uses.
        file.add(fmt::format("#SERVICE 1:0:1:{:X}:{:X}:{:X}:{:X}:0:0:0:", random_.between(1, 0xffff),
                             random_.between(1, 0xffff), random_.between(1, 0xffff),
                             0x00010000 | random_.between(0, 0xffff)));
        // A dangling entry counts both as a DVB entry and as a dangling one.
        ++counts_.dvb_entries;
        ++counts_.dangling_entries;
    }

    void add_iptv(Lines& file, bool radio) {
        const auto name = pick_name_words(random_) + (random_.chance(0.3) ? " HD" : "");
        const auto slug = url_slug(random_);
        std::string url;
        // Six URL shapes, equally likely; the last puts the raw name in the path, whose spaces
        // percent_encode turns into %20.
        switch (random_.below(6)) {
            case 0:
                url = fmt::format("http://stream.example.net:8080/{}/user/pass/{}.ts", slug,
                                  random_.between(1000, 99999));
                break;
            case 1:
                url = fmt::format("https://cdn{}.example.tv/{}/{}/index.m3u8", random_.between(1, 9), slug,
                                  ascii_key(name));
                break;
            case 2:
                url = fmt::format("http://iptv.example.org/{}/{}.m3u8?token={:x}&quality=hd", slug,
                                  random_.between(1, 999), random_.below(1ULL << 48));
                break;
            case 3:
                url = fmt::format("rtsp://192.0.2.{}:554/ch{}", random_.between(1, 254),
                                  random_.between(1, 999));
                break;
            case 4:
                url = fmt::format("http://archive.example.com/download/{}/{:03d}.mp3", slug,
                                  random_.between(1, 114));
                break;
            default:
                url = fmt::format("https://media.example.com/video/{}.mkv", name);
                break;
        }
        const auto stream_type = pick_weighted(random_, STREAM_TYPES);
        // The third field is 2 in radio bouquets and 1 in tv ones; the hex number runs on across
        // all files.
        file.add(fmt::format("#SERVICE {}:0:{}:{:x}:0:0:0:0:0:0:{}:{}", stream_type, radio ? 2 : 1,
                             iptv_number_++, percent_encode(url), name));
        if (random_.chance(0.85)) {
            file.add("#DESCRIPTION " + name);
        }
        ++counts_.iptv_entries;
    }

    void add_relay(Lines& file) {
        // A DVB reference played through a stream relay on the receiver.
        file.add(fmt::format("#SERVICE 1:0:1:{:X}:{:X}:{:X}:0:0:0:0:http%3a//0.0.0.0%3a9999",
                             random_.between(1, 0xffff), random_.between(1, 0xffff),
                             random_.between(1, 0xffff)));
        // A relay counts as a stream entry.
        ++counts_.iptv_entries;
    }

    void add_alternatives(Lines& file) {
        // Two or three TV services; nothing is written when there is no TV service at all.
        const auto members = sample(tv_pool_, static_cast<std::size_t>(random_.between(2, 3)));
        if (members.empty()) {
            return;
        }
        const auto& first = services_[static_cast<std::size_t>(members.front())];
        auto key = ascii_key(first.name);
        // The key comes from the first member's name; when that is empty or taken, it is "alt"
        // plus the number of keys held, e.g. "alt2" when two are held.
        if (key.empty() || !used_alt_keys_.insert(key).second) {
            key = fmt::format("alt{}", used_alt_keys_.size());
            used_alt_keys_.insert(key);
        }
        file.add(fmt::format(
            "#SERVICE 1:134:1:0:0:0:0:0:0:0:FROM BOUQUET \"alternatives.{}.tv\" ORDER BY bouquet", key));
        Lines alternatives(false);
        alternatives.add("#NAME " + (first.name.empty() ? key : first.name));
        for (const auto index : members) {
            const auto& service = services_[static_cast<std::size_t>(index)];
            alternatives.add("#SERVICE " + reference(service, transponder_of(service), false));
            ++counts_.alternatives_services;
        }
        // The members go to their own file, and only the reference line goes into the bouquet.
        write_file(folder_ / fmt::format("alternatives.{}.tv", key), alternatives.text());
        ++counts_.alternatives_entries;
    }

    // One userbouquet file; returns its key.
    std::string write_bouquet(const std::string& name, const std::string& type,
                              const std::vector<int>& members, int iptv, int alternatives,
                              const std::string& fixed_key = {}) {
        // A fixed key is used as given; the insert after it keeps next_key from handing the same
        // key out later.
        const auto key = fixed_key.empty() ? next_key(name) : fixed_key;
        used_keys_.insert(key);
        // Each file draws its own style: upper-case references in 60 of 100, inline markers in 40,
        // markers in 60, CRLF endings in 15 and a trailing space after the name in 5.
        const bool upper = random_.chance(0.6);
        const bool inline_markers = random_.chance(0.4);
        // The favourites show every kind of entry, so that even a small folder has each of them.
        const bool showcase = fixed_key == "favourites" && type == "tv";
        const bool with_markers = showcase || random_.chance(0.6);
        const bool radio = type == "radio";
        const int marker_every = random_.between(15, 40);
        Lines file(random_.chance(0.15));
        file.add("#NAME " + name + (random_.chance(0.05) ? " " : ""));

        // Streams and alternatives go to random places between the services.
        std::vector<int> extras(static_cast<std::size_t>(iptv), -1);
        extras.insert(extras.end(), static_cast<std::size_t>(alternatives), -2);
        std::vector<int> slots;
        for (std::size_t i = 0; i < extras.size(); ++i) {
            slots.push_back(random_.between(0, static_cast<int>(members.size())));
        }
        std::vector<std::size_t> order(extras.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        std::sort(order.begin(), order.end(), [&](auto a, auto b) { return slots[a] < slots[b]; });

        std::size_t next_extra = 0;
        // Writes every extra whose slot is at most the position: with slots 0 and 3 and five
        // members, one goes before member 0 and one before member 3.
        auto flush_extras = [&](int position) {
            while (next_extra < order.size() && slots[order[next_extra]] <= position) {
                if (extras[order[next_extra]] == -1) {
                    add_iptv(file, radio);
                } else {
                    add_alternatives(file);
                }
                ++next_extra;
            }
        };
        // A bouquet without members gets no marker; it holds its #NAME line plus any extras whose
        // slot is 0.
        if (with_markers && !members.empty()) {
            add_marker(file, inline_markers);
        }
        for (std::size_t i = 0; i < members.size(); ++i) {
            flush_extras(static_cast<int>(i));
            // With marker_every 15, further markers come before members 15, 30 and so on.
            if (with_markers && i > 0 && i % static_cast<std::size_t>(marker_every) == 0) {
                add_marker(file, inline_markers);
            }
            if (random_.chance(0.005)) {
                file.add(fmt::format("#SERVICE 1:832:D:{}:0:0:0:0:0:0:", space_number_++));
                ++counts_.space_entries;
            }
            if (random_.chance(0.005)) {
                add_dangling(file);
            }
            if (random_.chance(0.002)) {
                add_relay(file);
            }
            add_dvb(file, members[i], upper, random_.chance(0.03) || (showcase && i == 0));
        }
        flush_extras(static_cast<int>(members.size()));
        // Adds one of each rare entry at the end, so that a small folder still has every kind.
        if (showcase) {
            file.add(fmt::format("#SERVICE 1:832:D:{}:0:0:0:0:0:0:", space_number_++));
            ++counts_.space_entries;
            add_dangling(file);
            add_relay(file);
        }
        write_file(folder_ / fmt::format("userbouquet.{}.{}", key, type), file.text());
        return key;
    }

    void write_bouquets() {
        const int services = options_.services;
        // For 20000 services: 25 tv bouquets, 4 radio ones, tv_size 440, radio_size 250, 400
        // streams and 4 alternatives entries.
        const int tv_count = std::max(3, services / 800);
        const int radio_count = std::max(1, services / 5000);
        const auto tv_size = std::max<std::size_t>(
            1, static_cast<std::size_t>(services) * 11 / 20 / static_cast<std::size_t>(tv_count));
        const auto radio_size = std::max<std::size_t>(
            1, static_cast<std::size_t>(services) / 20 / static_cast<std::size_t>(radio_count));
        const int iptv_total = std::max(2, services / 50);
        const int alternatives_total = std::max(1, services / 5000);

        // Which tv bouquets get the streams and the alternatives.
        std::vector<int> iptv_per(static_cast<std::size_t>(tv_count), 0);
        std::vector<int> alternatives_per(static_cast<std::size_t>(tv_count), 0);
        const int iptv_bouquets = std::max(1, tv_count / 25);
        // Targets start at 2, past the favourites and Last Scanned; 80 in 100 go to the stream
        // bouquets, and the min keeps any target within the list.
        for (int i = 0; i < iptv_total; ++i) {
            // Most streams sit in a few stream bouquets, the rest anywhere.
            const auto target = random_.chance(0.8)
                                    ? 2 + random_.below(static_cast<std::uint64_t>(iptv_bouquets))
                                    : 2 + random_.below(static_cast<std::uint64_t>(tv_count - 2));
            ++iptv_per[std::min<std::size_t>(target, iptv_per.size() - 1)];
        }
        for (int i = 0; i < alternatives_total; ++i) {
            // tv_count is at least 3, so at least one bouquet can take it.
            ++alternatives_per[2 + random_.below(static_cast<std::uint64_t>(tv_count - 2))];
        }

        Lines tv_index(random_.chance(0.3));
        tv_index.add("#NAME User - Bouquets (TV)");
        // At most three index markers, numbered from 0x15: with 25 bouquets, they come before
        // bouquets 8, 16 and 24.
        const int index_marker_every = std::max(2, tv_count / 3);
        int index_marker_number = 0x15;
        for (int b = 0; b < tv_count; ++b) {
            if (b > 0 && b % index_marker_every == 0 && counts_.index_markers < 3) {
                tv_index.add(fmt::format("#SERVICE 1:64:{:X}:0:0:0:0:0:0:0::{}", index_marker_number++,
                                         marker_caption(random_)));
                ++counts_.index_markers;
            }
            std::string name;
            std::vector<int> members;
            const auto u = static_cast<std::size_t>(b);
            if (b == 0) {
                name = "Favourites (TV)";
                members = sample(tv_pool_, static_cast<std::size_t>(random_.between(20, 50)));
            } else if (b == 1) {
                name = "Last Scanned";  // a bouquet file with its #NAME line only
            } else if (b < 2 + iptv_bouquets) {
                name = fmt::format("IPTV {}", bouquet_name(random_));
            } else {
                // Mostly distinct names; receivers' lists have the odd duplicate.
                if (b % 3 == 0 && !bouquet_name(next_bouquet_name_).empty()) {
                    name = bouquet_name(next_bouquet_name_++);
                } else {
                    name = b == 4 ? std::string(bouquet_name(0)) : pick_name_words(random_);
                }
                // Between a third of tv_size and that plus four thirds of it: for 440, 146 to 732
                // services.
                members = sample(tv_pool_, tv_size / 3 + random_.below(tv_size * 4 / 3 + 1));
            }
            const auto written = write_bouquet(name, "tv", members, iptv_per[u], alternatives_per[u],
                                               b == 0 ? "favourites" : "");
            tv_index.add(fmt::format(
                "#SERVICE 1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.{}.tv\" ORDER BY bouquet", written));
            ++counts_.tv_bouquets;
        }

        Lines radio_index(false);
        radio_index.add("#NAME User - Bouquets (Radio)");
        for (int b = 0; b < radio_count; ++b) {
            const auto name =
                b == 0 ? std::string("Favourites (Radio)") : "Radio " + pick_name_words(random_);
            const auto members = sample(radio_pool_, radio_size / 2 + random_.below(radio_size + 1));
            // Only the radio favourites get a stream.
            const auto key =
                write_bouquet(name, "radio", members, b == 0 ? 1 : 0, 0, b == 0 ? "favourites" : "");
            radio_index.add(fmt::format(
                "#SERVICE 1:7:2:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.{}.radio\" ORDER BY bouquet", key));
            ++counts_.radio_bouquets;
        }
        // The radio index is complete here; the tv index waits for the big bouquet.
        write_file(folder_ / "bouquets.radio", radio_index.text());

        // Last, so that the random draws of everything before stay as without it.
        if (options_.big_bouquet > 0) {
            const auto members = sample(tv_pool_, static_cast<std::size_t>(options_.big_bouquet));
            const auto key = write_bouquet("Big bouquet", "tv", members, 0, 0);
            tv_index.add(fmt::format(
                "#SERVICE 1:7:1:0:0:0:0:0:0:0:FROM BOUQUET \"userbouquet.{}.tv\" ORDER BY bouquet", key));
            ++counts_.tv_bouquets;
        }
        write_file(folder_ / "bouquets.tv", tv_index.text());
    }

    std::filesystem::path folder_;
    GeneratorOptions options_;
    Random random_;
    GeneratedCounts counts_;
    std::vector<TransponderRow> transponders_;
    std::vector<ServiceRow> services_;
    std::vector<int> tv_pool_;
    std::vector<int> radio_pool_;
    // Shared by tv and radio bouquets, so no two userbouquet files share a key.
    std::unordered_set<std::string> used_keys_;
    std::unordered_set<std::string> used_alt_keys_;
    std::size_t next_bouquet_name_ = 0;
    int dbe_counter_ = 0;
    // These numbers run on across all files written by one writer.
    int marker_number_ = 1;
    int space_number_ = 0;
    int iptv_number_ = 1;
};

}  // namespace

GeneratedCounts generate_settings(const std::filesystem::path& folder, const GeneratorOptions& options) {
    // Each call builds a new writer, so every call starts again from options.seed.
    return SettingsWriter(folder, options).run();
}

}  // namespace brenvik::bench
