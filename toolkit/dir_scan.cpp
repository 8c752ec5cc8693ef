// Directory scanner: reads one directory into a list of the entries that
// match the file-name pattern plus every plain subdirectory, sorted.
#include "toolkit/dir_scan.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <new>
#include <string>

#include "dos/dos.h"
#include "dos/base/shown_text.h"
#include "dos/shown_paths.h"
#include "dos/base/ascii_case.h"
#include "toolkit/file_spec.h"

namespace toolkit {

namespace {

// The byte at i of the dotted form of name (dotted: name has no "." of its
// own), or -1 past its end.
int dotted_byte(const std::string& name, bool dotted, std::size_t i) {
    if (i < name.size()) return static_cast<unsigned char>(name[i]);
    return dotted && i == name.size() ? '.' : -1;
}

// Name order: the unsigned bytes of the dotted names (see dotted_name), so
// that "B" ("B.") comes after "B-1.TXT" and before "B.TXT"; shorter first
// when one is a prefix. Names of 8 bytes or more are first told apart by
// those 8 bytes read as one number in their byte order, where most names of
// a directory differ.
bool name_before(const dir_entry& a, const dir_entry& b) {
    if (a.name.size() >= 8 && b.name.size() >= 8) {
        std::uint64_t ka = 0;
        std::uint64_t kb = 0;
        std::memcpy(&ka, a.name.data(), 8);
        std::memcpy(&kb, b.name.data(), 8);
        if (ka != kb) {
            if constexpr (std::endian::native == std::endian::little) {
                ka = __builtin_bswap64(ka);
                kb = __builtin_bswap64(kb);
            }
            return ka < kb;
        }
    }
    const bool a_dotted = a.name.find('.') == std::string::npos;
    const bool b_dotted = b.name.find('.') == std::string::npos;
    for (std::size_t i = 0;; ++i) {
        const int ca = dotted_byte(a.name, a_dotted, i);
        const int cb = dotted_byte(b.name, b_dotted, i);
        if (ca != cb || ca < 0) return ca < cb;
    }
}

// Latest first: date, then time, both descending.
bool date_before(const dir_entry& a, const dir_entry& b) {
    if (a.date != b.date) return a.date > b.date;
    return a.time > b.time;
}

// Largest first.
bool size_before(const dir_entry& a, const dir_entry& b) { return a.size > b.size; }

// Sorts entries stably by before: the order is found on their indexes, and
// each entry is then moved into its place along the cycles of that order,
// once, rather than at every step of the sort, and without a second list
// (a large directory is held once).
template <class Before>
void sort_entries(dir_list& entries, Before before) {
    std::vector<std::uint32_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
    std::stable_sort(order.begin(), order.end(),
                     [&entries, &before](std::uint32_t a, std::uint32_t b) { return before(entries[a], entries[b]); });
    // Place k is to hold the entry now at order[k]; a place filled is
    // marked by order[k] == k.
    for (std::size_t start = 0; start < order.size(); ++start) {
        if (order[start] == start) continue;
        dir_entry first = std::move(entries[start]);
        std::size_t k = start;
        while (order[k] != start) {
            const std::size_t from = order[k];
            entries[k] = std::move(entries[from]);
            order[k] = static_cast<std::uint32_t>(k);
            k = from;
        }
        entries[k] = std::move(first);
        order[k] = static_cast<std::uint32_t>(k);
    }
}

// Says that memory ran out while dir_path was scanned.
dos::error out_of_memory(const std::string& dir_path) {
    report_error("Out of memory on scan of directory %s\n", dos::shown_path(dir_path).c_str());
    return dos::error::not_enough_memory;
}

dos::error scan_found(dos::error found, dos::find_record& record, const std::string& dir_path, sort_order order,
                       const name_pattern& pattern, dir_scan& out);

// "*.*" and "*" match every dotted name (each holds a "."), with a
// wildcard against some character; with long names, every name.
bool matches_every_name(const name_pattern& pattern) {
    if (pattern.long_names) return pattern.long_form.matches_all();
    return (pattern.pieces.size() == 3 && pattern.pieces[0] == "*" && pattern.pieces[1] == "." &&
            pattern.pieces[2] == "*") ||
           (pattern.pieces.size() == 1 && pattern.pieces[0] == "*");
}

// How an entry of that DOS name and long name ("" for none) matches a
// pattern with long names: one matcher for the long name and the 8.3 name
// or alias alike.
match_result long_name_match(const name_pattern& pattern, const std::string& dos_name, const std::string& long_name) {
    if (!pattern.long_form.matches_entry(dos_name, long_name)) return match_result::none;
    return pattern.long_form.has_wildcards() ? match_result::wildcard : match_result::exact;
}

// The names a scan keeps, told to the drive before it looks at anything
// else of an entry: the ones the pattern matches (the same test scan_found
// makes again).
class pattern_filter final : public dos::name_filter {
public:
    explicit pattern_filter(const name_pattern& pattern) : pattern_(pattern) {}
    bool wanted(const std::string& dos_name, const std::string& long_name) const override {
        if (pattern_.long_names) return long_name_match(pattern_, dos_name, long_name) != match_result::none;
        return match_name(pattern_, dotted_name(dos_name, dotted_)) != match_result::none;
    }

private:
    const name_pattern& pattern_;
    mutable std::string dotted_;  // the dotted form of the name looked at
};

// The request a scan makes of its drive.
dos::list_request request_for(const name_pattern& pattern, const scan_options& options, const pattern_filter& filter) {
    dos::list_request request;
    request.filter = matches_every_name(pattern) ? nullptr : &filter;
    request.keep_directories = options.keep_directories;
    request.long_names = options.long_names || pattern.long_names;
    request.look_later = options.look_later;
    return request;
}

}  // namespace

dos::error get_dir(const dos::listed_dir& dir, const std::string& dir_path, unsigned attr_mask, sort_order order,
                    const name_pattern& pattern, dir_scan& out, const scan_options& options) {
    out = dir_scan{};
    dos::find_record record;
    const pattern_filter filter(pattern);
    const dos::error found = dos::find_first_in(dir, attr_mask, record, request_for(pattern, options, filter));
    return scan_found(found, record, dir_path, order, pattern, out);
}

dos::error get_subdir(const dir_scan& parent, const dir_entry& entry, const std::string& dir_path,
                       unsigned attr_mask, sort_order order, const name_pattern& pattern, dir_scan& out,
                       const scan_options& options) {
    out = dir_scan{};
    dos::find_record record;
    const pattern_filter filter(pattern);
    const dos::error found =
        dos::find_first_in(parent.directory, entry, attr_mask, record, request_for(pattern, options, filter));
    return scan_found(found, record, dir_path, order, pattern, out);
}

dos::error look_at_entry(const dos::listed_dir& dir, dir_entry& entry) { return dos::look_at_listed_file(dir, entry); }

namespace {

// The rest of get_dir once its search has begun (found: find_first's result).
dos::error scan_found(dos::error found, dos::find_record& record, const std::string& dir_path, sort_order order,
                       const name_pattern& pattern, dir_scan& out) {
    dir_list& entries = out.entries;
    // Nothing found is an empty directory; any other failure means the
    // directory could not be read, which its reader has to hear about.
    out.directory = dos::listed_directory(record);
    if (found == dos::error::no_more_files || found == dos::error::file_not_found) return dos::error::none;
    if (found != dos::error::none) return found;

    // The list has room for every entry the search still holds, so that it
    // is never copied on the way and holds no spare room beyond those.
    try {
        entries.reserve(dos::find_remaining(record) + 1);
    } catch (const std::bad_alloc&) {
        return out_of_memory(dir_path);
    }
    // Every name matches "*.*" and "*": no name is looked at.
    const bool every_name = matches_every_name(pattern);
    int match_count = 0;
    bool directory_named = false;
    // With long names and a typed name without wildcards: the entries that
    // answer to it, and the one whose host name it is byte for byte.
    int answered = 0;
    std::size_t exact_text = static_cast<std::size_t>(-1);
    std::string dotted;  // an entry's dotted name, as the pattern is matched against it
    dos::error found_next = dos::error::none;
    do {
        // Only "." and ".." begin with a dot: they are no entries of the list.
        if (record.name[0] == '.') continue;
        // The entry is moved into its place in the list (the next find_next
        // fills the record again), and taken back out when its name does
        // not match.
        try {
            entries.push_back(std::move(static_cast<dos::dir_entry&>(record)));
        } catch (const std::bad_alloc&) {
            return out_of_memory(dir_path);
        }
        dir_entry& entry = entries.back();

        match_result match = match_result::wildcard;
        if (!every_name) {
            try {
                match = pattern.long_names ? long_name_match(pattern, entry.name, entry.long_name)
                                           : match_name(pattern, dotted_name(entry.name, dotted));
            } catch (const std::bad_alloc&) {
                return out_of_memory(dir_path);
            }
        }
        if (pattern.long_names && match == match_result::exact) {
            ++answered;
            // On a host drive, the host name that is the typed name as it
            // stands is taken before any name that only matches without
            // regard to case.
            if (pattern.exact_first && entry.long_name.str() == pattern.long_form.text())
                exact_text = entries.size() - 1;
        }
        bool unmatched = false;
        if (match == match_result::none) {
            if (!is_plain_directory(entry.attributes)) {
                entries.pop_back();
                continue;
            }
            unmatched = true;
        }
        entry.unmatched = unmatched;
        if (!unmatched) {
            ++match_count;
            if (match == match_result::wildcard) ++match_count;  // a wildcard stood against a character
            if (is_plain_directory(entry.attributes)) directory_named = true;
            if (match == match_result::exact && is_plain_directory(entry.attributes)) ++out.named_dirs;
        }
    } while ((found_next = dos::find_next(record)) == dos::error::none);
    // An entry that could not be read makes the whole directory unreadable:
    // none of what was read of it is acted on.
    if (found_next != dos::error::no_more_files) {
        entries.clear();
        out.named_dirs = 0;
        return found_next;
    }

    if (answered > 1) {
        // A typed name that more than one entry answers to: on a host drive
        // only the entry of exactly that host name is selected, when there
        // is one; otherwise none is (the name is ambiguous, said by the
        // walk). The others stay for descent alone (directories) or go.
        const bool one_kept = exact_text != static_cast<std::size_t>(-1);
        const std::string kept_name = one_kept ? entries[exact_text].name : std::string();
        const dos::entry_ref kept_ref = one_kept ? entries[exact_text].ref : dos::entry_ref{};
        dir_list narrowed;
        narrowed.reserve(entries.size());
        match_count = one_kept ? 1 : 0;
        directory_named = false;
        out.named_dirs = 0;
        out.ambiguous = !one_kept;
        for (dir_entry& e : entries) {
            const bool it = one_kept && e.name == kept_name && e.ref.place == kept_ref.place &&
                            identity_of(e.ref) == identity_of(kept_ref);
            if (it) {
                if (is_plain_directory(e.attributes)) {
                    directory_named = true;
                    out.named_dirs = 1;
                }
            } else if (!e.unmatched) {
                if (!is_plain_directory(e.attributes)) continue;
                e.unmatched = true;
            }
            narrowed.push_back(std::move(e));
        }
        entries = std::move(narrowed);
    }

    // Stable sorts keep entries of equal keys in the order the drive gave.
    try {
        switch (order) {
        case sort_order::by_name:
            // A host drive gives its entries in name order already.
            if (!std::is_sorted(entries.begin(), entries.end(), name_before)) sort_entries(entries, name_before);
            break;
        case sort_order::by_date:
            sort_entries(entries, date_before);
            break;
        case sort_order::by_size:
            sort_entries(entries, size_before);
            break;
        }
    } catch (const std::bad_alloc&) {
        return out_of_memory(dir_path);
    }

    // Exactly one entry matched, by its full name, and it is a plain
    // directory: it is the only entry that is not kept for descent alone.
    if (match_count == 1 && directory_named) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (!entries[i].unmatched) out.named_dir = i;
        }
    }
    return dos::error::none;
}

}  // namespace

std::string join_entry_path(const std::string& dir, const std::string& name) {
    std::string out = dir;
    if (!out.empty() && (out.back() == '\\' || out.back() == '.')) out.pop_back();
    out += '\\';
    out += name;
    return dos::upper_ascii(out);
}

}  // namespace toolkit

namespace toolkit {

std::string long_name_text(const dir_entry& entry) {
    if (!entry.long_name.empty()) return dos::path_part_text(entry.long_name.str());
    return dos::shown(entry.name, dos::text_source::dos);
}

std::string join_entry_path(const std::string& dir, const dir_entry& entry, bool long_names) {
    if (!long_names) return join_entry_path(dir, entry.name);
    std::string out = dir;
    if (!out.empty() && out.back() == '\\') out.pop_back();
    out += '\\';
    out += long_name_text(entry);
    return out;
}

}  // namespace toolkit
