/*
 * Writes a receiver file set into a staging folder and commits it to the target as one update.
 */
#include "base/file_set.h"
#include "commands.h"
#include "formats/facade.h"

namespace brenvik::cli {

void write_set(const std::string& target, const std::function<void(const std::string&)>& write) {
    FileSetUpdate update(target, is_receiver_list_file);
    write(update.staging());
    update.commit();
}

}  // namespace brenvik::cli
