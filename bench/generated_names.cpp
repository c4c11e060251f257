/*
 * Builds synthetic channel, provider, marker, URL and bouquet names from fixed word tables in
 * several scripts, taking each random choice from the Random passed in. pick_name_words rolls a
 * script out of 100, then joins a brand with an optional genre word and an optional number;
 * service_name builds on it by NameKind with radio prefixes, data suffixes or HD suffixes, and
 * then, on a separate roll out of 1000, alters a few names. The remaining functions pick one entry
 * from a single table, except bouquet_name(index), which reads its table in order.
 */
#include "generated_names.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace brenvik::bench {

namespace {

// clang-format off
// Words that channel names are made of, by script. Real lists mix them freely.
constexpr std::array<std::string_view, 44> LATIN_BRANDS = {
    "Rai", "Sky", "Canal+", "RTL", "ProSieben", "Sat.1", "ZDF", "ARD", "BBC", "TVP", "Polsat", "TRT",
    "Kanal D", "Show TV", "Star", "Fox", "Eurosport", "Nova", "Mediaset", "France", "M6", "TF1", "TVE",
    "Antena 3", "SIC", "Ziggo", "NPO", "Viasat", "Digi", "Cinemax", "MTV", "Nat Geo", "Discovery",
    "Al Jazeera", "MBC", "Rotana", "OSN", "beIN", "ON", "CBC", "Nile", "Dubai", "Télé Monte-Carlo",
    "Česká televize"};
constexpr std::array<std::string_view, 30> LATIN_GENRES = {
    "Sport", "News", "Cinema", "Kino", "Film", "Music", "Doku", "Kids", "Comedy", "Serie", "Premium",
    "Action", "Family", "Max", "Life", "Arena", "Classic", "World", "Info", "Plus", "Nachrichten",
    "Notizie", "Música", "Séries", "Çocuk", "Haber", "Dizi", "Drama", "Sports", "Movies"};
constexpr std::array<std::string_view, 18> CYRILLIC_BRANDS = {
    "Первый канал", "Россия", "НТВ", "ТНТ", "СТС", "Рен ТВ", "Матч!", "Пятница", "Звезда", "Интер", "1+1",
    "Україна", "ICTV", "Беларусь", "Хабар", "Мир", "Домашний", "Карусель"};
constexpr std::array<std::string_view, 12> CYRILLIC_GENRES = {
    "Спорт", "Кино", "Новости", "Детский", "Музыка", "Премьера", "Сериал", "Наш футбол", "Планета",
    "Культура", "Арена", "Кинохит"};
constexpr std::array<std::string_view, 16> ARABIC_BRANDS = {
    "الجزيرة", "العربية", "MBC", "روتانا", "قناة", "النهار", "الحياة", "دبي", "أبوظبي", "الشارقة", "سما",
    "الأولى", "الفجر", "الكويت", "المغربية", "نايل"};
constexpr std::array<std::string_view, 13> ARABIC_GENRES = {
    "رياضة", "أفلام", "أخبار", "دراما", "الأطفال", "مباشر", "سينما", "موسيقى", "الوثائقية",
    "القرآن الكريم", "الرياضية", "مصر", "كوميدي"};
constexpr std::array<std::string_view, 11> GREEK_BRANDS = {
    "ΕΡΤ", "ΣΚΑΪ", "Alpha", "ANT1", "Star Ελλάς", "Open", "Mega", "Βουλή", "ΕΡΤ3", "Κρήτη", "Νova"};
constexpr std::array<std::string_view, 9> GREEK_GENRES = {
    "Σπορ", "Ειδήσεις", "Ταινίες", "Μουσική", "Παιδικά", "Ντοκιμαντέρ", "Κινηματογράφος", "Ελλάδα",
    "Κόσμος"};
constexpr std::array<std::string_view, 10> OTHER_NAMES = {
    "中天新聞", "CCTV-4", "凤凰卫视", "NHK World", "テレビ東京", "من و تو", "ایران اینترنشنال", "ערוץ 2", "Türkçe TV",
    "Kanal Ö"};
// The last suffix has no leading space, so it joins the name directly, as in "RaiHD".
constexpr std::array<Weighted<std::string_view>, 12> HD_SUFFIXES = {{
    {" HD", 60}, {" FHD", 8}, {" UHD", 5}, {" 4K", 5}, {" ᴴᴰ", 4}, {" HEVC", 4}, {" HD+", 3}, {" (HD)", 3},
    {" HD 1080", 2}, {" H.265", 2}, {" hd", 2}, {"HD", 2}}};
// The empty first entry lets a picked provider be empty.
constexpr std::array<std::string_view, 30> PROVIDERS = {
    "", "SkyItalia", "Sky Deutschland", "CANAL+", "ORF", "Ziggo", "NTV+", "Триколор", "ART", "OSN", "beIN",
    "Nilesat", "ERT", "Digiturk", "BBC", "Mediaset", "Viasat", "Polsat", "Arabsat", "نايل سات",
    "Τηλεόραση", "MTC", "Tivùsat", "Eutelsat", "FTA", "Unknown", "RTL", "M7 Group", "Rotana", "Globecast"};
// One caption is empty, so a marker can carry no text.
constexpr std::array<std::string_view, 14> MARKER_CAPTIONS = {
    "---------- Cinema ----------", "##### -- DRAMA -- #####", "●●●●●● WELCOME ●●●●●●", "*** Sport ***",
    "=== Новости ===", "••• أفلام •••", "--- Ταινίες ---", "***Film***", "~~ Kids ~~", "||| Music |||",
    "== Documentaries ==", "-- 13.0E Hot Bird --", "", "<<< Radio >>>"};
constexpr std::array<std::string_view, 16> BOUQUET_NAMES = {
    "Sport", "Cinema", "News", "Kids", "Music", "Documentary", "Кино", "Спорт", "أفلام", "رياضة",
    "Ταινίες", "Favourites", "HD", "Arabic", "Italia", "Deutschland"};
constexpr std::array<std::string_view, 6> URL_SLUGS = {
    "live", "hls", "stream", "play", "tv", "channels"};
// clang-format on

}  // namespace

std::string pick_name_words(Random& random) {
    // The thresholds split the roll: below 55 Latin, 55 to 69 Cyrillic, 70 to 87 Arabic, 88 to 94
    // Greek, and the rest the mixed list; a roll of 60, for example, gives a Cyrillic brand.
    const auto script = random.below(100);
    std::string name;
    if (script < 55) {
        name = random.pick(std::span<const std::string_view>(LATIN_BRANDS));
        if (random.chance(0.6)) {
            name += ' ';
            name += random.pick(std::span<const std::string_view>(LATIN_GENRES));
        }
    } else if (script < 70) {
        name = random.pick(std::span<const std::string_view>(CYRILLIC_BRANDS));
        if (random.chance(0.5)) {
            name += ' ';
            name += random.pick(std::span<const std::string_view>(CYRILLIC_GENRES));
        }
    } else if (script < 88) {
        name = random.pick(std::span<const std::string_view>(ARABIC_BRANDS));
        if (random.chance(0.6)) {
            name += ' ';
            name += random.pick(std::span<const std::string_view>(ARABIC_GENRES));
        }
    } else if (script < 95) {
        name = random.pick(std::span<const std::string_view>(GREEK_BRANDS));
        if (random.chance(0.5)) {
            name += ' ';
            name += random.pick(std::span<const std::string_view>(GREEK_GENRES));
        }
    } else {
        // Names from the mixed list never get a genre word.
        name = random.pick(std::span<const std::string_view>(OTHER_NAMES));
    }
    // Any script, the mixed list included, may gain a space and a number from random.between(1,
    // 9).
    if (random.chance(0.3)) {
        name += fmt::format(" {}", random.between(1, 9));
    }
    return name;
}

std::string service_name(Random& random, NameKind kind) {
    // Only data names can come back empty, on a chance of 0.5; every other kind contains at least
    // a brand or a listed name.
    if (kind == NameKind::Data && random.chance(0.5)) {
        return {};  // data and update services often carry no name
    }
    std::string name;
    if (kind == NameKind::Radio) {
        // The two empty entries let a radio name start with the brand itself.
        static constexpr std::array<std::string_view, 6> prefixes = {"Radio ", "Радио ", "إذاعة ",
                                                                     "Ράδιο ", "",       ""};
        name =
            std::string(random.pick(std::span<const std::string_view>(prefixes))) + pick_name_words(random);
        if (random.chance(0.3)) {
            name += " FM";
        }
    } else if (kind == NameKind::Data) {
        static constexpr std::array<std::string_view, 5> kinds = {" Data", " EPG", " OTA", " Bootloader",
                                                                  " Update"};
        name = pick_name_words(random) + std::string(random.pick(std::span<const std::string_view>(kinds)));
    } else {
        name = pick_name_words(random);
        // HdTv names always get a suffix; other tv names get one only on a chance of 0.05.
        if (kind == NameKind::HdTv || random.chance(0.05)) {
            name += pick_weighted(random, HD_SUFFIXES);
        }
    }
    // The oddities of real databases: DVB emphasis codes, commas, quotes, doubled spaces.
    const auto oddity = random.below(1000);
    if (oddity < 3) {
        name = "\xc2\x86" + name + "\xc2\x87";
    } else if (oddity < 5) {
        name += ", Zweikanal";
    } else if (oddity < 6) {
        name = "Kanal \"7\" " + name;
    } else if (oddity < 11) {
        // With no space in the name, find returns npos and min clamps it to the size, so "ZDF"
        // becomes "ZDF " instead of insert throwing.
        name.insert(std::min(name.find(' '), name.size()), 1, ' ');
    } else if (oddity < 13) {
        name = "." + name;
    } else if (oddity < 15) {
        name += ' ';
    }
    return name;
}

std::string_view provider_name(Random& random) {
    return random.pick(std::span<const std::string_view>(PROVIDERS));
}

std::string_view marker_caption(Random& random) {
    return random.pick(std::span<const std::string_view>(MARKER_CAPTIONS));
}

std::string_view url_slug(Random& random) {
    return random.pick(std::span<const std::string_view>(URL_SLUGS));
}

// Indexes past the table give an empty view rather than wrapping around, so 16 and above return
// empty.
std::string_view bouquet_name(std::size_t index) {
    return index < BOUQUET_NAMES.size() ? BOUQUET_NAMES[index] : std::string_view();
}

std::string_view bouquet_name(Random& random) {
    return random.pick(std::span<const std::string_view>(BOUQUET_NAMES));
}

}  // namespace brenvik::bench
