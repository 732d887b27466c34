#pragma once
// Replacing a small file so that a crash at any moment leaves either the old or the new content,
// never a mix: the text goes to a new file in the same folder, ".<name>.<number>.tmp", is flushed
// to disk, and then takes the old file's name. The writer holds a lock on its temporary file from
// its creation to its rename, so a temporary file that nobody holds was left by a writer that died.
// Once the call has returned without an error, the new content survives a power cut: the folder
// that holds the new name is synced too.
// Thread-safe: concurrent calls use distinct temporary files.
#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

namespace vlz::util {

// `before_rename` runs once the new file is complete and flushed, just before it replaces the
// old one (tests use it to die at the worst moment).
std::error_code replace_file_atomically(const std::filesystem::path& path, std::string_view text,
                                        const std::function<void()>& before_rename = {});

// Deletes the temporary files that replacements of `path` left behind when their writer died,
// and leaves those of writers still at work alone. Nothing else in the folder is touched; a
// folder that cannot be read is left as it is.
void remove_abandoned_replacements(const std::filesystem::path& path);

}  // namespace vlz::util
