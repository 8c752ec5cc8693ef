// Tests that name an entry by a typed path, as a user would: the directory
// is opened once (dos::open_directory) and the entry taken from its
// listing, then acted on as that listed entry, as the tools do.
#pragma once

#include <string>

#include "dos/dos.h"

namespace test_paths {

// The directory part and the last name of a typed path.
inline void split(const std::string& path, std::string& dir, std::string& name) {
    const std::size_t cut = path.find_last_of("\\:");
    dir = path.substr(0, cut + 1);
    name = path.substr(cut + 1);
    if (dir.size() > 1 && dir.back() == '\\' && dir[dir.size() - 2] != ':') dir.pop_back();
    if (dir.empty()) dir = ".";
}

// The directory holding path's last name, and the entry of that name its
// listing shows (every attribute allowed): 0 or the DOS code.
inline dos::error find_listed(const std::string& path, dos::listed_dir& dir, dos::find_record& entry) {
    std::string dir_text, name;
    split(path, dir_text, name);
    const dos::result<dos::listed_dir> opened = dos::open_directory(dir_text);
    if (!opened.ok()) return opened.code();
    dir = opened.value();
    // A change is prepared before the entry is listed, as the tools do.
    if (dos::error err = dos::prepare_change(dir); err != dos::error::none) return err;
    dos::error err = dos::find_first_in(dir, 0x3F, entry);
    for (; err == dos::error::none; err = dos::find_next(entry)) {
        std::string upper = name;
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (entry.name == upper) return dos::error::none;
    }
    return err == dos::error::no_more_files ? dos::error::file_not_found : err;
}

inline dos::error delete_file(const std::string& path) {
    dos::listed_dir dir;
    dos::find_record entry;
    if (dos::error err = find_listed(path, dir, entry); err != dos::error::none) return err;
    dos::claim_conflict conflict;
    return dos::delete_listed_file(dir, entry, false, conflict);
}

inline dos::error remove_directory(const std::string& path) {
    dos::listed_dir dir;
    const dos::result<dos::listed_dir> opened = dos::open_directory(path);
    if (!opened.ok()) return opened.code();
    dir = opened.value();
    dos::claim_conflict conflict;
    dos::error overwrite_failure = dos::error::none;
    return dos::remove_listed_directory(dir, nullptr, conflict, overwrite_failure);
}

inline dos::error set_file_attributes(const std::string& path, unsigned attributes) {
    dos::listed_dir dir;
    dos::find_record entry;
    if (dos::error err = find_listed(path, dir, entry); err != dos::error::none) return err;
    return dos::set_listed_file_attributes(dir, entry, attributes);
}

}  // namespace test_paths
