// What the history of edits costs on a big list, in the document alone: the heap a history of
// steps holds, and the time of a delete against its undo and its redo.
//
//   brenvik-bench-history FOLDER [--steps N] [--delete N] [--rounds N]
//
// Loads FOLDER (an Enigma2 set), then makes N steps (default 100), each deleting DELETE services
// (default 1000) spread over the list, keeping every step; prints the heap in use before and
// after (glibc's count of allocated bytes), so per step. Then one more delete of ten times as
// many services is timed against its undo and redo, and each result is checked.

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "document/document.h"

namespace {

using brenvik::document::Document;
using brenvik::document::RecordId;
using Clock = std::chrono::steady_clock;

size_t heap_in_use() {
    malloc_trim(0);
    return mallinfo2().uordblks;
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// `count` services spread over the rows of the list.
std::vector<RecordId> spread(const Document& document, size_t count) {
    const auto& rows = document.service_rows();
    std::vector<RecordId> ids;
    const size_t step = std::max<size_t>(1, rows.size() / std::max<size_t>(1, count));
    for (size_t row = 0; row < rows.size() && ids.size() < count; row += step) {
        ids.push_back(rows[row]);
    }
    return ids;
}

size_t entries(const Document& document) {
    size_t total = 0;
    for (const auto& group : document.groups()) {
        for (const auto& bouquet : group.bouquets) {
            total += bouquet.records.size();
        }
    }
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: brenvik-bench-history FOLDER [--steps N] [--delete N]\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    size_t steps = 100;
    size_t to_delete = 1000;
    int rounds = 5;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--steps") {
            steps = std::strtoul(argv[i + 1], nullptr, 10);
        } else if (option == "--rounds") {
            rounds = std::max(1, std::atoi(argv[i + 1]));
        } else if (option == "--delete") {
            to_delete = std::strtoul(argv[i + 1], nullptr, 10);
        }
    }
    Document document = brenvik::document::load_folder(folder, brenvik::SettingsType::ENIGMA_2, 4);
    document.keep_history(steps + 1);
    const size_t services = document.service_rows().size();
    const size_t entries_at_load = entries(document);

    const size_t heap_before = heap_in_use();
    for (size_t i = 0; i < steps; ++i) {
        document.delete_services(spread(document, to_delete));
    }
    const size_t heap_after = heap_in_use();
    // The same deletes without a history: what the lists themselves gain or lose.
    Document plain = brenvik::document::load_folder(folder, brenvik::SettingsType::ENIGMA_2, 4);
    const size_t plain_before = heap_in_use();
    for (size_t i = 0; i < steps; ++i) {
        plain.delete_services(spread(plain, to_delete));
    }
    const size_t plain_after = heap_in_use();
    const bool same = plain.content_hash() == document.content_hash();
    // The same delete without a history, for what keeping the step costs the edit.
    plain = brenvik::document::load_folder(folder, brenvik::SettingsType::ENIGMA_2, 4);
    const auto plain_ids = spread(plain, to_delete * 10);
    const auto plain_start = Clock::now();
    plain.delete_services(plain_ids);
    const double plain_edit = ms_since(plain_start);
    plain = Document();

    // Undo all: the set as loaded.
    while (document.can_undo()) {
        document.undo();
    }
    const bool back = document.service_rows().size() == services && entries(document) == entries_at_load;

    // The delete, its undo and its redo, a few times over: the medians.
    const auto ids = spread(document, to_delete * 10);
    const auto hash = document.content_hash();
    std::vector<double> edits, undos, redos;
    bool undone = true;
    bool redone = true;
    for (int round = 0; round < rounds; ++round) {
        auto start = Clock::now();
        document.delete_services(ids);
        edits.push_back(ms_since(start));
        const auto edited = document.content_hash();
        start = Clock::now();
        document.undo();
        undos.push_back(ms_since(start));
        undone = undone && document.content_hash() == hash;
        start = Clock::now();
        document.redo();
        redos.push_back(ms_since(start));
        redone = redone && document.content_hash() == edited;
        document.undo();
    }
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    const double edit = median(edits);
    const double undo = median(undos);
    const double redo = median(redos);

    const double mb = 1024.0 * 1024.0;
    const double history = (static_cast<double>(heap_after) - static_cast<double>(heap_before)) -
                           (static_cast<double>(plain_after) - static_cast<double>(plain_before));
    std::printf("services %zu, bouquet entries %zu\n", services, entries_at_load);
    std::printf(
        "history of %zu steps of %zu services deleted: heap %+.1f MB with it, %+.1f MB without; "
        "the history %.1f MB, %.0f KB a step\n",
        steps, to_delete, (static_cast<double>(heap_after) - heap_before) / mb,
        (static_cast<double>(plain_after) - plain_before) / mb, history / mb, history / 1024.0 / steps);
    std::printf(
        "delete %zu services: %.1f ms (%.1f ms without a history); undo %.1f ms; redo %.1f ms "
        "(in the document alone, medians of the rounds)\n",
        ids.size(), edit, plain_edit, undo, redo);
    const bool ok = same && back && undone && redone;
    if (!ok) {
        std::fprintf(stderr,
                     "brenvik-bench-history: a result is wrong (same %d, back %d, undone %d, redone %d)\n",
                     same, back, undone, redone);
    }
    return ok ? 0 : 1;
}
