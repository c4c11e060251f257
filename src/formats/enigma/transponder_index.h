#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/records.h"

namespace brenvik::enigma {

// What the reader and the writer of the services database share: the file's fixed texts, and the
// transponders keyed by namespace:tsid:onid.

// The prefix of the multistream part of a format-5 transponder line.
inline constexpr std::string_view MULTISTREAM = "MIS/PLS:";
inline constexpr std::string_view T2MI = "T2MI:";
// Multistream values that mean "none": the format-4 layout writes them when only T2-MI is set.
inline constexpr std::string_view NO_MULTISTREAM = "-1:0:1";

inline constexpr std::string_view HEADER_4 = "eDVB services /4/";
inline constexpr std::string_view HEADER_5 = "eDVB services /5/";
inline constexpr std::string_view CLOSING_COMMENT =
    "# File was created in Brenvik.\n# ....Enjoy watching!....\n";
inline constexpr std::string_view UNSUPPORTED_VERSION = "Unsupported version of the format.";

// "lamedb" or "lamedb5"; FormatError for another format number.
std::string database_file_name(int format);

// What a service shows of its transponder, worked out once per transponder.
struct TransponderInfo {
    TransponderFields fields;
    std::string error;  // why a number kept its stored text; empty when all were read
};

// The colon-separated values after the type letter.

// Format 3 stores shorter transponder texts; this gives them the format-4 layout.
std::string completed_format_3(std::string_view stored);

struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};

// A key namespace:tsid:onid of 8, 4 and 4 lower-case hex digits (as receivers write them) packed
// into 64 bits; nothing for any other text.
std::optional<std::uint64_t> packed_key(std::string_view key);

// Text keys to numbers from 1 (0: absent). Every service looks its transponder key up, so the
// usual keys live in a flat open-addressing table whose probes stay in the cache; other keys go
// to a plain map.
class KeyIndex {
    struct Slot {
        std::uint64_t key = 0;
        std::uint32_t number = 0;
    };

    // Where the key is, or the empty slot where it belongs.
    static size_t position(const std::vector<Slot>& slots, std::uint64_t key) {
        const size_t mask = slots.size() - 1;
        // The top bits of the product depend on every bit of the key (the namespace is the high
        // half, and keys often differ only there).
        const int shift = 64 - std::countr_zero(slots.size());
        for (size_t at = (key * 0x9E3779B97F4A7C15ULL) >> shift;; at = (at + 1) & mask) {
            if (!slots[at].number || slots[at].key == key) {
                return at;
            }
        }
    }

public:
    std::uint32_t find(std::string_view key) const {
        if (const auto packed = packed_key(key)) {
            return slots_.empty() ? 0 : slots_[position(slots_, *packed)].number;
        }
        const auto found = others_.find(key);
        return found == others_.end() ? 0 : found->second;
    }

    // The number of the key, 0 when it is new, for the caller to set.
    std::uint32_t& at(std::string_view key) {
        if (const auto packed = packed_key(key)) {
            if ((packed_count_ + 1) * 2 > slots_.size()) {
                grow();
            }
            Slot& slot = slots_[position(slots_, *packed)];
            if (!slot.number) {
                slot.key = *packed;
                ++packed_count_;
            }
            return slot.number;
        }
        return others_.try_emplace(std::string(key), 0).first->second;
    }

private:
    void grow() {
        std::vector<Slot> bigger(std::max<size_t>(64, slots_.size() * 2));
        for (const Slot& slot : slots_) {
            if (slot.number) {
                bigger[position(bigger, slot.key)] = slot;
            }
        }
        slots_ = std::move(bigger);
    }

    std::vector<Slot> slots_;  // a power of two in size, at most half full
    size_t packed_count_ = 0;
    std::unordered_map<std::string, std::uint32_t, KeyHash, std::equal_to<>> others_;
};

// The transponders of a database by key, each described once. The fields of all of them live in
// one block that the services share: a service keeps the block alive rather than its own
// transponder's fields, so that handing out the fields touches one reference count, not one of
// thousands scattered over memory.
class TransponderMap {
public:
    void reserve(size_t count) { fields_->reserve(count); }

    // A later entry with the same key replaces the earlier one. All are added before fields() is
    // first called: adding may move the fields.
    void add(std::string_view key, std::string_view text);

    // The number of the transponder of the key, 0 when there is none.
    std::uint32_t find(std::string_view key) const { return index_.find(key); }

    // What the services on the transponder `number` (from find) show of it.
    Shared<TransponderFields> fields(std::uint32_t number) const {
        return Shared<TransponderFields>(
            std::shared_ptr<const TransponderFields>(fields_, &(*fields_)[number - 1]));
    }

    // Why a number of the transponder kept its stored text; nothing when all were read.
    const std::string* error(std::uint32_t number) const {
        if (number > flawed_.size() || !flawed_[number - 1]) {
            return nullptr;
        }
        return &errors_.at(number);
    }

private:
    KeyIndex index_;
    std::shared_ptr<std::vector<TransponderFields>> fields_ =
        std::make_shared<std::vector<TransponderFields>>();
    // By number: whether the transponder has an error, and the errors of those that have one.
    std::vector<bool> flawed_;
    std::unordered_map<std::uint32_t, std::string> errors_;
};

// A transponder key as the data lines give it after their normalisation: lower case, tsid and
// onid of at least four digits. Keys that tools wrote otherwise still find their services.
std::string lookup_key(std::string_view stored);

// Fields 2 to 4 of a data line; the whole line when it has fewer than four fields.
std::string_view key_of(std::string_view data_id);

// As strip_hex: without leading zeros, upper case, zero as "0".
void append_stripped_hex(std::string& out, std::string_view field);

}  // namespace brenvik::enigma
