// Undo and redo: each kind of edit taken back and made again, judged by what a save writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <random>

#include "base/errors.h"
#include "base/files.h"
#include "document/drop.h"
#include "document/save.h"
#include "edit_fixtures.h"
#include "test_env.h"

namespace brenvik::document {
namespace {

namespace fs = std::filesystem;

// Every file a save of the document writes, by name, and the order of the groups.
std::map<std::string, std::string> saved(const Document& document) {
    static int saves = 0;
    const std::string folder = test::temp_folder("history-save-" + std::to_string(++saves));
    run_save_job(make_save_job(document, SaveTarget{folder, std::nullopt, document.format_version(), false}));
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        files.emplace(entry.path().filename().string(), read_file(entry.path().string()));
    }
    fs::remove_all(folder);
    // (The order of the groups is not a file's: Enigma2 keeps each group in a file of its own.)
    for (const auto& group : document.groups()) {
        files["groups in order"] += group.name + "\n";
    }
    return files;
}

// The index of keys finds every service row's key, and finds a record of that key.
void expect_index(const Document& document) {
    for (const RecordId id : document.service_rows()) {
        const auto key = document.record(id).fav_id();
        const auto found = document.find(key);
        ASSERT_TRUE(found) << key;
        EXPECT_EQ(document.record(*found).fav_id(), key);
    }
}

Document with_history(Document document) {
    document.keep_history(100);
    document.set_saved(document.content_hash(), document.revision());
    return document;
}

struct Edit {
    const char* name;
    std::function<void(Document&)> edit;
};

// One edit of each kind the lists make, on the small set of six services.
const std::vector<Edit>& edits() {
    static const std::vector<Edit> all = {
        {"insert services",
         [](Document& d) {
             d.insert_services("b:tv", 1, {id_of(d, "D"), id_of(d, "F")});
         }},
        {"paste copies",
         [](Document& d) {
             d.paste_entries("empty:tv", std::nullopt, d.copy_entries("b:tv", {0, 1, 2}));
         }},
        {"cut entries",
         [](Document& d) {
             d.remove_entries("b:tv", {1, 3});
         }},
        {"delete services",
         [](Document& d) {
             d.delete_services({id_of(d, "A"), id_of(d, "C")});
         }},
        // The entries a delete removed, kept as such, then the same bouquets edited again in the
        // same command: the step keeps them as they were before the delete.
        {"delete, then edit the bouquets",
         [](Document& d) {
             const auto step = d.edit_step();
             d.delete_services({id_of(d, "A"), id_of(d, "D")});
             d.insert_services("a:tv", 0, {id_of(d, "F")});
             d.remove_bouquets({"b:tv"});
         }},
        {"move entries",
         [](Document& d) {
             d.move_entries("a:tv", {0, 2}, Move::END, 5);
         }},
        {"sort entries", [](Document& d) { d.sort_entries("a:tv", {}, SortBy::NAME, true); }},
        {"new bouquet", [](Document& d) { d.add_bouquet(0, 1, "new"); }},
        {"remove bouquets",
         [](Document& d) {
             d.remove_bouquets({"a:tv", "b:tv"});
         }},
        {"rename bouquet", [](Document& d) { d.rename_bouquet("b:tv", "renamed"); }},
        {"cut and paste bouquets",
         [](Document& d) {
             const auto step = d.edit_step();
             d.paste_bouquets(1, std::nullopt, d.take_bouquets({"a:tv"}));
         }},
        {"paste bouquet copies",
         [](Document& d) {
             d.paste_bouquets(0, 0, d.copy_bouquets({"b:tv", "a:tv"}));
         }},
        {"move bouquets", [](Document& d) { d.move_bouquets(0, {2}, Move::HOME, 0); }},
        {"move groups", [](Document& d) { d.move_groups({1}, Move::UP, 0); }},
        {"move bouquets to a group", [](Document& d) { d.move_bouquets_to_group({"b:tv"}, 1, 0); }},
        {"marker", [](Document& d) { d.insert_marker("a:tv", 2, "Sports"); }},
        {"space", [](Document& d) { d.insert_space("a:tv", std::nullopt); }},
        {"rename stream", [](Document& d) { d.rename_entry("b:tv", 1, "New stream"); }},
        {"rename service", [](Document& d) { d.rename_service(id_of(d, "B"), "Bee"); }},
        {"name in one bouquet", [](Document& d) { d.set_custom_name("a:tv", 0, "Own A"); }},
        {"lock",
         [](Document& d) {
             d.toggle_locked({id_of(d, "A"), bouquet_of(d, "b:tv").records[1]});
         }},
        {"hide",
         [](Document& d) {
             d.toggle_hidden({id_of(d, "B"), id_of(d, "E")});
         }},
        {"alternatives",
         [](Document& d) {
             const auto step = d.edit_step();
             d.add_alternatives("a:tv", 0);
             d.append_alternatives("a:tv", 0, {id_of(d, "C"), id_of(d, "F")});
         }},
        {"service details",
         [](Document& d) {
             Service edited = d.record(id_of(d, "A"));
             edited.set_service("A edited");
             edited.set_fav_id("1:2:3:C00001");
             d.update_service(id_of(d, "A"), edited);
         }},
        {"bouquets by position",
         [](Document& d) { d.make_bouquets_by(d.service_rows(), GroupBy::POSITION); }},
        {"import",
         [](Document& d) {
             d.import_data(load_folder(FIXTURES + "e2-mtcnl-ziggo-cable/", SettingsType::ENIGMA_2, 4));
         }},
        {"drop entries",
         [](Document& d) {
             drop_entries(d, "b:tv", {0, 4}, 2);
         }},
        {"drop bouquets",
         [](Document& d) {
             drop_bouquets(d, {{0, 0}, {0, 1}}, {1});
         }},
    };
    return all;
}

// Each kind: undone, the save is byte for byte the one before the edit and the lists are
// unmodified again; redone, the save after it; and the two go back and forth.
TEST(History, EachEditUndoneAndRedone) {
    for (const auto& [name, edit] : edits()) {
        SCOPED_TRACE(name);
        Document document = with_history(small_document());
        const auto before = saved(document);
        edit(document);
        ASSERT_TRUE(document.can_undo());
        EXPECT_TRUE(document.modified());
        const auto after = saved(document);
        ASSERT_NE(before, after);

        document.undo();
        EXPECT_EQ(saved(document), before);
        EXPECT_FALSE(document.modified());
        EXPECT_FALSE(document.can_undo());
        EXPECT_TRUE(document.can_redo());
        expect_in_step(document);
        expect_index(document);

        document.redo();
        EXPECT_EQ(saved(document), after);
        EXPECT_TRUE(document.modified());
        expect_in_step(document);
        expect_index(document);
        document.undo();
        EXPECT_EQ(saved(document), before);
    }
}

// Neutrino lists: a bouquet's marks, a rename, a delete and an insert, in one history.
TEST(History, NeutrinoEditsUndoneAndRedone) {
    Document document =
        with_history(load_folder(FIXTURES + "neutrino-pathauf-astra192/", SettingsType::NEUTRINO_MP, 0));
    const std::string key = document.groups().at(0).bouquets.at(0).key();
    const auto rows = document.service_rows();
    std::vector<std::map<std::string, std::string>> states{saved(document)};
    document.toggle_bouquet_mark(key, Document::BouquetMark::LOCKED);
    states.push_back(saved(document));
    document.rename_bouquet(key, "Renamed");
    states.push_back(saved(document));
    const std::string renamed = document.groups().at(0).bouquets.at(0).key();
    document.delete_services({rows[0], rows[5], rows[9]});
    states.push_back(saved(document));
    document.insert_services(renamed, std::nullopt, {rows[1], rows[2]});
    states.push_back(saved(document));
    for (size_t i = 1; i < states.size(); ++i) {
        ASSERT_NE(states[i], states[i - 1]) << "edit " << i << " changed what a save writes";
    }
    for (size_t i = states.size() - 1; i > 0; --i) {
        document.undo();
        EXPECT_EQ(saved(document), states[i - 1]) << "undone to state " << i - 1;
    }
    EXPECT_FALSE(document.modified());
    for (size_t i = 1; i < states.size(); ++i) {
        document.redo();
        EXPECT_EQ(saved(document), states[i]) << "redone to state " << i;
    }
    expect_in_step(document);
    expect_index(document);
}

// A step is what one edit, or one guarded command, told; a new edit drops what was undone; the
// limit keeps the last steps; the listener hears each; an edit refused changes nothing and
// leaves no step.
TEST(History, StepsAndTheirLimit) {
    Document document = with_history(small_document());
    document.keep_history(2);
    int told = 0;
    document.set_history_listener([&told] { ++told; });
    std::vector<Change> changes;
    document.set_change_listener([&](const Change& change) { changes.push_back(change); });

    EXPECT_THROW(document.rename_bouquet("a:tv", "b"), EditError);
    EXPECT_FALSE(document.can_undo());
    {
        const auto step = document.edit_step();
        document.insert_marker("a:tv", std::nullopt, "One");
        document.insert_marker("a:tv", std::nullopt, "Two");
        EXPECT_FALSE(document.can_undo());
    }
    EXPECT_EQ(told, 1);
    document.rename_bouquet("a:tv", "c");
    document.rename_bouquet("c:tv", "d");
    EXPECT_EQ(told, 3);

    document.undo();
    document.undo();
    EXPECT_FALSE(document.can_undo());  // the two markers were the first of three steps: gone
    EXPECT_EQ(bouquet_names(document, 0), "a b empty");
    EXPECT_EQ(texts(document, "a:tv").substr(0, 8), "Two One ");
    EXPECT_TRUE(changes.back().tree);

    document.redo();
    EXPECT_EQ(bouquet_names(document, 0), "c b empty");
    document.insert_space("b:tv", std::nullopt);
    EXPECT_FALSE(document.can_redo());
    document.undo();
    document.undo();
    EXPECT_EQ(bouquet_names(document, 0), "a b empty");
    EXPECT_EQ(told, 9);
}

// The view the window gives when a step starts comes back with its undo; the one it gives before
// the undo comes back with the redo.
TEST(History, UndoGivesBackTheViewOfItsStep) {
    Document document = with_history(small_document());
    int view = 1;
    document.set_view_source([&view] { return std::any(view); });
    document.insert_space("a:tv", std::nullopt);
    view = 2;
    EXPECT_EQ(std::any_cast<int>(document.undo()), 1);
    view = 3;
    EXPECT_EQ(std::any_cast<int>(document.redo()), 2);
    EXPECT_FALSE(document.redo().has_value());
}

// A few hundred edits of every kind, drawn at random, on a real set: undoing all gives back the
// save of the set as read, redoing all the save after the edits. Every tenth step is undone and
// redone at once, so that a step that does not come back whole is found where it was made.
TEST(History, RandomEditsOnARealSetComeBackWhole) {
    Document document = with_history(
        load_folder(FIXTURES + "e2-vhannibal-hotbird-dtt-lombardia/", SettingsType::ENIGMA_2, 4));
    document.keep_history(1000);
    const auto original = saved(document);
    std::mt19937 random(20261218);
    const auto pick = [&](size_t size) { return static_cast<size_t>(random() % std::max<size_t>(size, 1)); };
    const auto some = [&](size_t size, size_t most) {
        std::vector<size_t> chosen;
        for (size_t i = 0, count = 1 + pick(most); i < count && size > 0; ++i) {
            chosen.push_back(pick(size));
        }
        return chosen;
    };
    const auto any_bouquet = [&]() -> std::string {
        const auto& groups = document.groups();
        const auto& group = groups[pick(groups.size())];
        return group.bouquets.empty() ? "none" : group.bouquets[pick(group.bouquets.size())].key();
    };
    const auto entries = [&](const std::string& key) {
        const DocBouquet* bouquet = document.bouquet(key);
        return bouquet ? bouquet->records.size() : 0;
    };
    const auto services = [&](size_t most) {
        std::vector<RecordId> ids;
        for (const size_t i : some(document.service_rows().size(), most)) {
            ids.push_back(document.service_rows()[i]);
        }
        return ids;
    };
    const std::vector<std::function<void()>> kinds = {
        [&] {
            const auto key = any_bouquet();
            document.insert_services(key, std::nullopt, services(20));
        },
        [&] {
            const auto key = any_bouquet();
            document.remove_entries(key, some(entries(key), 30));
        },
        [&] { document.delete_services(services(40)); },
        [&] {
            const auto key = any_bouquet();
            document.move_entries(key, some(entries(key), 5), Move(pick(6)), pick(entries(key)));
        },
        [&] {
            const auto key = any_bouquet();
            document.sort_entries(key, {}, SortBy(pick(4)), pick(2) == 0);
        },
        [&] { document.rename_service(services(1)[0], "Renamed " + std::to_string(pick(1000))); },
        [&] { document.rename_bouquet(any_bouquet(), "Bouquet " + std::to_string(pick(1000))); },
        [&] { document.add_bouquet(pick(2), 0, "Added " + std::to_string(pick(1000))); },
        [&] { document.remove_bouquets({any_bouquet()}); },
        [&] {
            const auto from = any_bouquet();
            document.paste_entries(any_bouquet(), std::nullopt,
                                   document.copy_entries(from, some(entries(from), 10)));
        },
        [&] { document.paste_bouquets(pick(2), std::nullopt, document.take_bouquets({any_bouquet()})); },
        [&] { document.paste_bouquets(pick(2), std::nullopt, document.copy_bouquets({any_bouquet()})); },
        [&] {
            document.move_bouquets(pick(2), some(document.groups()[0].bouquets.size(), 3), Move(pick(6)), 0);
        },
        [&] { document.toggle_locked(services(10)); },
        [&] { document.toggle_hidden(services(10)); },
        [&] {
            const auto key = any_bouquet();
            document.insert_marker(key, std::nullopt, "Marker");
        },
        [&] {
            const auto key = any_bouquet();
            document.set_custom_name(key, pick(entries(key)), "Own name");
        },
        [&] {
            const auto key = any_bouquet();
            const size_t at = pick(entries(key));
            document.add_alternatives(key, at);
            document.append_alternatives(key, at, services(3));
        },
        [&] {
            document.make_bouquet_of(document.service_rows(), GroupBy::PACKAGE,
                                     "Package " + std::to_string(pick(5)));
        },
    };
    size_t steps = 0;
    for (int i = 0; i < 300; ++i) {
        const auto hash = document.content_hash();
        const auto revision = document.revision();
        try {
            const auto step = document.edit_step();
            kinds[pick(kinds.size())]();
        } catch (const EditError&) {
        }
        if (document.revision() == revision) {
            ASSERT_EQ(document.content_hash(), hash) << "a refused edit changed the lists, edit " << i;
            continue;
        }
        ++steps;
        if (i % 10 == 0 && document.content_hash() != hash) {
            const auto edited = document.content_hash();
            document.undo();
            ASSERT_EQ(document.content_hash(), hash) << "edit " << i;
            document.redo();
            ASSERT_EQ(document.content_hash(), edited) << "edit " << i;
            expect_in_step(document);
        }
    }
    ASSERT_GT(steps, 100u);
    const auto edited = saved(document);
    ASSERT_NE(edited, original);
    while (document.can_undo()) {
        document.undo();
    }
    EXPECT_EQ(saved(document), original);
    EXPECT_FALSE(document.modified());
    expect_in_step(document);
    expect_index(document);
    while (document.can_redo()) {
        document.redo();
    }
    EXPECT_EQ(saved(document), edited);
    expect_in_step(document);
    expect_index(document);
    // Steps dropped from the history take their versions of records with them: the index must
    // not view their texts (the test runs under valgrind too).
    for (int i = 0; i < 20; ++i) {
        document.undo();
    }
    document.keep_history(3);
    document.keep_history(0);
    expect_index(document);
    EXPECT_EQ(document.find(document.record(document.service_rows()[0]).fav_id()),
              document.service_rows()[0]);
}

}  // namespace
}  // namespace brenvik::document
