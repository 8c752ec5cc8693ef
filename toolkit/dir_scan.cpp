// Directory scanner: reads one directory into a list of the entries that
// match the file-name pattern plus every plain subdirectory, sorted.
#include "toolkit/dir_scan.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>

#include "dos/dos.h"
#include "toolkit/ascii_case.h"
#include "toolkit/file_spec.h"

namespace toolkit {

namespace {

// Name order: unsigned bytes, shorter first when one is a prefix.
bool name_before(const dir_entry& a, const dir_entry& b) {
    const std::size_t common = std::min(a.name.size(), b.name.size());
    for (std::size_t i = 0; i < common; ++i) {
        auto ca = static_cast<unsigned char>(a.name[i]);
        auto cb = static_cast<unsigned char>(b.name[i]);
        if (ca != cb) return ca < cb;
    }
    return a.name.size() < b.name.size();
}

// Latest first: date, then time, both descending.
bool date_before(const dir_entry& a, const dir_entry& b) {
    if (a.date != b.date) return a.date > b.date;
    return a.time > b.time;
}

// Largest first.
bool size_before(const dir_entry& a, const dir_entry& b) { return a.size > b.size; }

bool known_sort_order(int sort_order) {
    return sort_order == SORT_BY_NAME || sort_order == SORT_BY_DATE || sort_order == SORT_BY_SIZE;
}

[[noreturn]] void out_of_memory(const std::string& dir_path) {
    std::printf("Out of memory on scan of directory %s\n", dir_path.c_str());
    dos::end_program(1);
}

}  // namespace

int get_dir(const std::string& dir_path, unsigned attr_mask, int sort_order, int& named_dir,
            dir_list& entries) {
    entries.clear();
    named_dir = -1;

    std::string search = dir_path;
    if (search.size() > 1 && search.back() != ':' && search.back() != '\\') search += '\\';
    search += "*.*";

    dos::find_record record;
    if (dos::find_first(search, attr_mask, record) != dos::DOS_OK) return 0;

    int match_count = 0;
    bool directory_named = false;
    do {
        if (record.name == "." || record.name == "..") continue;
        std::string name = record.name;
        if (name.find('.') == std::string::npos) name += '.';

        const int match = match_name(name);
        int unmatched = 0;
        if (match == 0) {
            if (!is_plain_directory(record.attributes)) continue;
            unmatched = 1;
        }

        try {
            dir_entry entry;
            entry.name = std::move(name);
            entry.attributes = record.attributes;
            entry.unmatched = unmatched;
            entry.date = record.date;
            entry.time = record.time;
            entry.size = static_cast<std::int64_t>(record.size);
            entries.push_back(std::move(entry));
        } catch (const std::bad_alloc&) {
            out_of_memory(dir_path);
        }
        // The list is kept in the order of the drive when the order is not
        // known; each entry after the first says so.
        if (!known_sort_order(sort_order) && entries.size() > 1) {
            std::printf("get_dir:  Unrecognized sort_order argument: %d\n", sort_order);
        }

        if (unmatched == 0) {
            ++match_count;
            if (match == 1) ++match_count;  // a wildcard stood against a character
            if (is_plain_directory(record.attributes)) directory_named = true;
        }
    } while (dos::find_next(record) == dos::DOS_OK);

    // Stable sorts keep entries of equal keys in the order the drive gave.
    try {
        if (sort_order == SORT_BY_NAME) {
            std::stable_sort(entries.begin(), entries.end(), name_before);
        } else if (sort_order == SORT_BY_DATE) {
            std::stable_sort(entries.begin(), entries.end(), date_before);
        } else if (sort_order == SORT_BY_SIZE) {
            std::stable_sort(entries.begin(), entries.end(), size_before);
        }
    } catch (const std::bad_alloc&) {
        out_of_memory(dir_path);
    }

    // Exactly one entry matched, by its full name, and it is a plain
    // directory: it is the only entry that is not kept for descent alone.
    if (match_count == 1 && directory_named) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].unmatched == 0) named_dir = static_cast<int>(i);
        }
    }
    return static_cast<int>(entries.size());
}

std::string join_entry_path(const std::string& dir, const std::string& name) {
    std::string out = dir;
    if (!out.empty() && (out.back() == '\\' || out.back() == '.')) out.pop_back();
    out += '\\';
    out += name;
    if (out.back() == '.') out.pop_back();
    return upper_ascii(out);
}

}  // namespace toolkit
