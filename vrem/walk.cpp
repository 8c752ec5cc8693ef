// The deletion walk.
//
// Each directory is read once into a list sorted by name. With recursion,
// every plain subdirectory is processed completely (and removed when that
// emptied it) before the first file of its parent is looked at, so the walk
// is depth first and post order. Paths are held in std::string at any length.
#include "vrem/walk.h"

#include <cstdio>
#include <string>

#include "dos/dos.h"
#include "toolkit/date_time.h"
#include "toolkit/file_spec.h"
#include "toolkit/pager.h"
#include "vrem/confirm.h"
#include "vrem/secure.h"
#include "vrem/settings.h"

namespace vrem {

namespace {

// The name the DOS services are given: a name without extension is listed
// with a trailing "." ("README."), which is the same file as "README".
std::string service_name(const std::string& full_name) {
    if (full_name.size() > 1 && full_name.back() == '.' && full_name[full_name.size() - 2] != '.' &&
        full_name[full_name.size() - 2] != '\\')
        return full_name.substr(0, full_name.size() - 1);
    return full_name;
}

// True when the attribute and archive tests keep the entry back.
bool kept_by_attributes(std::uint8_t attributes) {
    if ((attributes & dos::ATTR_ARCHIVE) && settings.archive_rule == -1) return true;
    if (!(attributes & dos::ATTR_ARCHIVE) && settings.archive_rule == 1) return true;
    if ((attributes & dos::ATTR_READ_ONLY) && !settings.include_readonly) return true;
    if ((attributes & dos::ATTR_HIDDEN) && !settings.include_hidden) return true;
    if ((attributes & dos::ATTR_SYSTEM) && !settings.include_system) return true;
    return false;
}

}  // namespace

std::string full_file_name(const std::string& dir, const std::string& name) {
    if (!dir.empty() && dir.back() == '\\') return dir + name;
    return dir + "\\" + name;
}

int walk_directory(std::string& dir, unsigned attr_mask, int recursive) {
    int named_dir = -1;
    toolkit::dir_list entries;
    toolkit::get_dir(dir, attr_mask, toolkit::SORT_BY_NAME, named_dir, entries);
    int kept_directories = 0;

    if (recursive) {
        for (const toolkit::dir_entry& entry : entries) {
            if (!toolkit::is_plain_directory(entry.attributes)) continue;
            std::string sub = toolkit::join_entry_path(dir, entry.name);
            if (walk_directory(sub, attr_mask, recursive) == 1) {
                if (remove_emptied_directory(sub) == 1) ++kept_directories;
            } else {
                ++kept_directories;
            }
        }
    } else if (named_dir >= 0) {
        // The file-spec named one plain directory by its full name: delete
        // the files inside it instead; the caller then offers the directory
        // itself for removal.
        std::string inside = toolkit::join_entry_path(dir, entries[named_dir].name) + "\\";
        int scratch_recursive = 0;
        toolkit::parse_file_spec(inside, 0, dir, scratch_recursive);
        entries.clear();
        named_dir = -1;
        toolkit::get_dir(dir, attr_mask, toolkit::SORT_BY_NAME, named_dir, entries);
    }

    int emptied = delete_listed_files(entries, dir);
    entries.clear();
    return kept_directories == 0 && emptied == 1 ? 1 : 0;
}

int delete_listed_files(const toolkit::dir_list& list, const std::string& dir) {
    if (list.empty()) return 1;
    int kept = 0;
    long deleted = 0;
    bool asked_directory = false;

    for (const toolkit::dir_entry& entry : list) {
        if (entry.attributes & dos::ATTR_DIRECTORY) continue;
        if (kept_by_attributes(entry.attributes)) {
            ++kept;
            continue;
        }
        if ((settings.window.since_given || settings.window.before_given) &&
            toolkit::outside_date_window(settings.window, entry.date, entry.time))
            continue;
        if (!asked_directory) {
            asked_directory = true;
            if (ask_directory(dir) == 1) return 0;
        }
        int answer = ask_file(entry);
        if (answer == 1) {
            ++kept;
            continue;
        }
        if (answer == 2) {
            kept = 1;
            break;
        }
        std::string full_name = full_file_name(dir, entry.name);
        std::string target = service_name(full_name);
        if (entry.attributes & dos::ATTR_READ_ONLY)
            (void)dos::set_file_attributes(target, entry.attributes & ~dos::ATTR_READ_ONLY);
        if (settings.secure_passes > 0) overwrite_file(target);
        if (dos::delete_file(target) != 0) {
            toolkit::paged_printf("\nUnable to delete %s\n", full_name.c_str());
            ++kept;
        } else {
            ++deleted;
        }
    }

    if (settings.secure_passes > 0) scrub_directory(dir);
    counters.files_deleted += deleted;
    return kept == 0 ? 1 : 0;
}

int ask_directory(const std::string& dir) {
    if (settings.verify_level == VERIFY_DIRECTORIES || settings.verify_level == VERIFY_ALL) {
        std::printf("\nDelete files from %s  (Y or [N]) - ", dir.c_str());
        return is_yes(read_answer()) ? 0 : 1;
    }
    if (settings.list_level == LIST_ALL || settings.list_level == LIST_DIRECTORIES)
        toolkit::paged_printf("\nDirectory %s\n", dir.c_str());
    return 0;
}

int ask_file(const toolkit::dir_entry& entry) {
    if (settings.verify_level == VERIFY_ALL) {
        std::printf("Delete %-12s  (Y, [N], or (S)kip) - ", entry.name.c_str());
        int key = read_answer();
        if (is_skip(key)) return 2;
        if (is_yes(key)) return 0;
        return 1;
    }
    if (settings.list_level == LIST_ALL) toolkit::paged_printf("     %-12s\n", entry.name.c_str());
    return 0;
}

int remove_emptied_directory(const std::string& dir) {
    if (!settings.remove_directories) return 1;
    if (directory_is_empty(dir) == 0) return 1;
    std::string current;
    if (dos::get_current_directory(current) == 0 && current == dir) return 1;
    if (dir.size() >= 2 && dir.compare(1, std::string::npos, ":\\") == 0) return 1;
    if (settings.verify_level == VERIFY_ALL) {
        std::printf("Remove directory  %s  (Y or [N]) - ", dir.c_str());
        if (!is_yes(read_answer())) return 1;
    }
    if (settings.secure_passes > 0) record_directory_clusters(dir);
    if (dos::remove_directory(dir) != 0) {
        toolkit::paged_printf("Unable to remove %s\n", dir.c_str());
        return 1;
    }
    if (settings.secure_passes > 0) overwrite_directory_clusters(dir);
    if ((settings.list_level == LIST_ALL || settings.list_level == LIST_DIRECTORIES) &&
        settings.verify_level == VERIFY_NONE)
        toolkit::paged_printf("Removed directory %s\n", dir.c_str());
    ++counters.directories_removed;
    return 0;
}

int directory_is_empty(const std::string& dir) {
    std::string pattern = dir;
    if (pattern.empty() || (pattern.back() != ':' && pattern.back() != '\\')) pattern += "\\";
    pattern += "*.*";
    dos::find_record record;
    if (dos::find_first(pattern, WALK_ATTRIBUTE_MASK, record) != 0) return -1;
    do {
        if (record.name != "." && record.name != "..") return 0;
    } while (dos::find_next(record) == 0);
    return 1;
}

}  // namespace vrem
