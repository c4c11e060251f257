#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "document/document.h"

// The small settings the document tests edit, and the checks they share.
namespace brenvik::document {

// The real settings of shared/fixtures/real, each a folder ending with the separator.
const std::string FIXTURES = std::string(BRENVIK_FIXTURES) + "/";

// The stream entry of bouquet "b".
inline constexpr const char* STREAM = "4097:0:1:0:0:0:0:0:0:0:http%3a//example.org%3a8080/Old/live:Old";

// An Enigma2 folder of six services A to F: A, C, F at 19.2E, B and E at 13.0E, D at 5.0W; E is a
// radio service. The TV group holds "a": the six services in order; "b": C, a stream, a marker, a
// missing service and A; "empty". The radio group holds no bouquet.
std::string small_set();
Document small_document();

const DocBouquet& bouquet_of(const Document& document, const std::string& key);
// The entries as the fav list names them, joined with blanks.
std::string texts(const Document& document, const std::string& key);
// Every bouquet's entries in step with their records, and every key finding its bouquet.
void expect_in_step(const Document& document);
// The names of a group's bouquets, joined with blanks.
std::string bouquet_names(const Document& document, size_t group);
// The services row of a name.
RecordId id_of(const Document& document, std::string_view name);

// The bouquets as the document holds them, written as a save writes them and read back. The
// stored texts are compared in every bouquet or in `made` alone (Neutrino writes its attributes in
// an order of its own).
void expect_written_as_held(const Document& document, std::optional<std::string> made = std::nullopt);

}  // namespace brenvik::document
