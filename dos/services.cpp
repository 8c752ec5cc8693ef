// Directory, attribute, drive and sector services over the drive table.
#include <algorithm>
#include <iterator>

#include "dos/drive_table.h"
#include "dos/base/short_names.h"
#include "dos/base/shown_text.h"

namespace dos {

// The directory a search read: its drive, its path in the drive (for the
// current-directory test and for drives that keep nothing of a listing) and
// what the drive keeps of it.
struct listing_state {
    int drive_index = -1;
    drive* owner = nullptr;
    drive_path dir;
    std::shared_ptr<drive_listing> kept;
};

struct search_state {
    std::vector<dir_item> items;
    std::shared_ptr<listing_state> listing;
    std::size_t next = 0;
    std::string pattern;  // 11-character blank-padded form with "?"
    bool any_name = false;  // the pattern is all "?" ("*.*"): every name matches
    unsigned attr_mask = 0;
};

namespace {

// The 11-character form of a name or pattern, written into form: "*"
// fills its field with "?", letters are upper case.
void padded_form_into(const std::string& name, char (&form)[11]) {
    std::fill(std::begin(form), std::end(form), ' ');
    if (name == "." || name == "..") {
        std::copy(name.begin(), name.end(), form);
        return;
    }
    const std::size_t dot = name.find('.');
    const std::size_t base_end = dot == std::string::npos ? name.size() : dot;
    auto field = [&name, &form](std::size_t from, std::size_t to, std::size_t at, std::size_t width) {
        std::size_t filled = 0;
        for (std::size_t i = from; i < to && filled < width; ++i) {
            char c = name[i];
            if (c == '*') {
                while (filled < width) form[at + filled++] = '?';
                return;
            }
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            form[at + filled++] = c;
        }
    };
    field(0, base_end, 0, 8);
    if (dot != std::string::npos) {
        field(dot + 1, name.size(), 8, 3);
    } else if (base_end > 0 && name[base_end - 1] == '*') {
        std::fill(form + 8, form + 11, '?');  // a bare "*" stands for every extension too
    }
}

std::string padded_form(const std::string& name) {
    char form[11];
    padded_form_into(name, form);
    return std::string(form, sizeof form);
}

bool pattern_matches(const std::string& pattern, const std::string& name) {
    char form[11];
    padded_form_into(name, form);
    for (std::size_t i = 0; i < 11; ++i) {
        if (pattern[i] != '?' && pattern[i] != form[i]) return false;
    }
    return true;
}

bool mask_allows(unsigned attr_mask, unsigned attributes) {
    if (attr_mask == ATTR_VOLUME) return (attributes & ATTR_VOLUME) != 0;
    if (attributes & ATTR_VOLUME) return (attr_mask & ATTR_VOLUME) != 0;
    return (attributes & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY) & ~attr_mask) == 0;
}

// The drive and the path inside it; an error code when the path has no drive.
int locate(const std::string& text, resolved_path& where, drive*& d) {
    if (int err = resolve_text(text, where)) return err == ERROR_INVALID_DRIVE ? ERROR_PATH_NOT_FOUND : err;
    d = drive_at(where.drive_index);
    return DOS_OK;
}

// Starts the search of a listing read into state: its first entry that
// matches pattern (the 11-character form) and attr_mask goes into record.
int start_search(std::shared_ptr<search_state> state, std::shared_ptr<listing_state> listing, std::string pattern,
                 unsigned attr_mask, find_record& record) {
    state->listing = std::move(listing);
    state->pattern = std::move(pattern);
    state->any_name = state->pattern.find_first_not_of('?') == std::string::npos;
    state->attr_mask = attr_mask;
    record.search = std::move(state);
    return find_next(record);
}

}  // namespace

int find_next(find_record& record) {
    search_state* s = record.search.get();
    if (s == nullptr) return ERROR_NO_MORE_FILES;
    while (s->next < s->items.size()) {
        dir_item& item = s->items[s->next++];
        if (!mask_allows(s->attr_mask, item.attributes)) continue;
        if (!s->any_name && !pattern_matches(s->pattern, item.name)) continue;
        record.name = std::move(item.name);
        record.attributes = item.attributes;
        record.time = item.time;
        record.date = item.date;
        record.size = item.size;
        record.device = item.device;
        record.node = item.node;
        record.allocated_known = item.allocated_known;
        record.allocated = item.allocated;
        record.long_name = std::move(item.long_name);
        return DOS_OK;
    }
    record.search.reset();
    return ERROR_NO_MORE_FILES;
}

std::size_t find_remaining(const find_record& record) {
    const search_state* s = record.search.get();
    return s == nullptr ? 0 : s->items.size() - s->next;
}

int find_first(const std::string& pattern, unsigned attr_mask, find_record& record) {
    stop_if_interrupted();
    record.search.reset();
    resolved_path where;
    drive* d = nullptr;
    if (int err = locate(pattern, where, d)) return err;
    if (pattern.empty() || pattern.back() == '\\' || pattern.back() == ':' || where.parts.empty())
        return ERROR_NO_MORE_FILES;
    const std::string name = where.parts.back();
    where.parts.pop_back();
    auto state = std::make_shared<search_state>();
    auto listing = std::make_shared<listing_state>();
    if (int err = d->list_directory_kept(where.parts, state->items, listing->kept)) {
        return err == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : err;
    }
    listing->drive_index = where.drive_index;
    listing->owner = d;
    listing->dir = std::move(where.parts);
    return start_search(std::move(state), std::move(listing), padded_form(name), attr_mask, record);
}

listed_dir listed_directory(const find_record& record) {
    listed_dir out;
    if (record.search) out.state = record.search->listing;
    return out;
}

namespace {

// The listing of dir and its drive, while that drive is still the one the
// listing was read from (the drives may have been let go and mapped again
// since): ERROR_INVALID_HANDLE otherwise.
int listing_of(const listed_dir& dir, const listing_state*& listing, drive*& d) {
    listing = dir.state.get();
    if (listing == nullptr) return ERROR_INVALID_HANDLE;
    d = drive_at(listing->drive_index);
    if (d == nullptr || d != listing->owner) return ERROR_INVALID_HANDLE;
    return DOS_OK;
}

}  // namespace

int find_first_in(const listed_dir& parent, const std::string& name, std::uint64_t device, std::uint64_t node,
                  unsigned attr_mask, find_record& record) {
    stop_if_interrupted();
    record.search.reset();
    const listing_state* above = nullptr;
    drive* d = nullptr;
    if (int err = listing_of(parent, above, d)) return err;
    if (name.empty() || name[0] == '.') return ERROR_PATH_NOT_FOUND;  // "." and ".." alone begin with one
    auto state = std::make_shared<search_state>();
    auto listing = std::make_shared<listing_state>();
    listing->drive_index = above->drive_index;
    listing->owner = d;
    listing->dir.reserve(above->dir.size() + 1);
    listing->dir = above->dir;
    listing->dir.push_back(name);
    int err = ERROR_INVALID_FUNCTION;
    if (above->kept) err = above->kept->list_child(name, device, node, state->items, listing->kept);
    // A drive that keeps nothing of its listings is read by the path.
    if (err == ERROR_INVALID_FUNCTION) err = d->list_directory_kept(listing->dir, state->items, listing->kept);
    if (err != DOS_OK) return err == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : err;
    return start_search(std::move(state), std::move(listing), std::string(11, '?'), attr_mask, record);
}

namespace {

// The path of entry name of the listed directory, for drives that keep
// nothing of a listing.
drive_path listed_path(const listing_state& listing, const std::string& name) {
    drive_path path;
    path.reserve(listing.dir.size() + 1);
    path = listing.dir;
    path.push_back(name);
    return path;
}

}  // namespace

int delete_listed_file(const listed_dir& dir, const std::string& name, std::uint64_t device, std::uint64_t node) {
    stop_if_interrupted();
    const listing_state* listing = nullptr;
    drive* d = nullptr;
    if (int err = listing_of(dir, listing, d)) return err;
    if (name.empty() || name[0] == '.') return ERROR_ACCESS_DENIED;  // "." and ".." alone begin with one
    if (listing->kept) return listing->kept->delete_file(name, device, node);
    return d->delete_file(listed_path(*listing, name));
}

int remove_listed_directory(const listed_dir& dir, const std::string& name, std::uint64_t device,
                            std::uint64_t node) {
    stop_if_interrupted();
    const listing_state* listing = nullptr;
    drive* d = nullptr;
    if (int err = listing_of(dir, listing, d)) return err;
    if (name.empty() || name[0] == '.') return ERROR_ACCESS_DENIED;  // "." and ".." alone begin with one
    // The current directory and every directory that holds it stay, as
    // remove_directory keeps them.
    const drive_path& current = current_dir_of(listing->drive_index);
    if (current.size() > listing->dir.size() && current[listing->dir.size()] == name &&
        std::equal(listing->dir.begin(), listing->dir.end(), current.begin()))
        return ERROR_CURRENT_DIRECTORY;
    if (listing->kept) {
        const int err = listing->kept->remove_directory(name, device, node);
        if (err != ERROR_INVALID_FUNCTION) return err;
    }
    return d->remove_directory(listed_path(*listing, name));
}

int set_listed_file_attributes(const listed_dir& dir, const std::string& name, std::uint64_t device,
                               std::uint64_t node, unsigned attributes) {
    stop_if_interrupted();
    const listing_state* listing = nullptr;
    drive* d = nullptr;
    if (int err = listing_of(dir, listing, d)) return err;
    if (name.empty() || name[0] == '.') return ERROR_ACCESS_DENIED;  // "." and ".." alone begin with one
    if (listing->kept) {
        const int err = listing->kept->set_attributes(name, device, node, attributes);
        if (err != ERROR_INVALID_FUNCTION) return err;
    }
    return d->set_attributes(listed_path(*listing, name), attributes);
}

int listed_directory_is_empty(const listed_dir& dir, bool& empty) {
    const listing_state* listing = nullptr;
    drive* d = nullptr;
    if (int err = listing_of(dir, listing, d)) return err;
    if (!listing->kept) return ERROR_INVALID_FUNCTION;
    return listing->kept->is_empty(empty);
}

int delete_file(const std::string& path) {
    stop_if_interrupted();
    resolved_path where;
    drive* d = nullptr;
    if (int err = locate(path, where, d)) return err;
    if (where.parts.empty()) return ERROR_ACCESS_DENIED;
    return d->delete_file(where.parts);
}

int remove_directory(const std::string& path) {
    stop_if_interrupted();
    resolved_path where;
    drive* d = nullptr;
    if (int err = locate(path, where, d)) return err;
    if (where.parts.empty()) return ERROR_ACCESS_DENIED;
    const drive_path& current = current_dir_of(where.drive_index);
    if (current.size() >= where.parts.size() &&
        std::equal(where.parts.begin(), where.parts.end(), current.begin()))
        return ERROR_CURRENT_DIRECTORY;
    return d->remove_directory(where.parts);
}

int change_directory(const std::string& path) {
    resolved_path where;
    drive* d = nullptr;
    if (int err = locate(path, where, d)) return err;
    dir_item item;
    if (d->stat(where.parts, item) != DOS_OK || (item.attributes & ATTR_DIRECTORY) == 0)
        return ERROR_PATH_NOT_FOUND;
    current_dir_of(where.drive_index) = where.parts;
    return DOS_OK;
}

int set_file_attributes(const std::string& path, unsigned attributes) {
    stop_if_interrupted();
    resolved_path where;
    drive* d = nullptr;
    if (int err = locate(path, where, d)) return err;
    return d->set_attributes(where.parts, attributes);
}

int get_file_attributes(const std::string& path, unsigned& attributes) {
    resolved_path where;
    drive* d = nullptr;
    if (int err = locate(path, where, d)) return err;
    dir_item item;
    if (int err = d->stat(where.parts, item)) return err;
    attributes = item.attributes;
    return DOS_OK;
}

int get_current_directory(int drive_number, std::string& out) {
    if (drive_number == 0 && current_drive_index() < 0) return ERROR_NO_CURRENT_DIRECTORY;
    const int index = drive_number == 0 ? current_drive_index() : drive_number - 1;
    if (drive_at(index) == nullptr) return ERROR_INVALID_DRIVE;
    out = format_dos_path(index, current_dir_of(index));
    return DOS_OK;
}

int get_current_directory(std::string& out) { return get_current_directory(0, out); }

int full_path(std::string& out, const std::string& path) {
    resolved_path where;
    if (int err = resolve_text(path, where)) return err;
    out = format_dos_path(where.drive_index, where.parts);
    return DOS_OK;
}

int get_current_drive() { return current_drive_index() + 1; }

bool has_current_directory() { return shell_directory_at_start().known; }

namespace {

}  // namespace

std::string no_current_directory_message() {
    const shell_directory& place = shell_directory_at_start();
    if (place.known) return {};
    if (place.host_path.empty()) {
        return "The current directory cannot be determined (" + place.why +
               "):\nchange to a directory on a drive, or name the drive and its root (C:\\...).";
    }
    // Suggest the first letter from D on that is free for a mapping.
    char letter = 'D';
    while (letter < 'Z' && drive_at(letter - 'A') != nullptr) ++letter;
    return "The current directory " + shown(place.host_path, text_source::host) +
           " is on no drive: map it with DOSDRIVE_" +
           letter + "=<dir>,\nor name the drive and its root (C:\\...).";
}

void select_drive(int drive_number) { set_current_drive_index(drive_number - 1); }

int get_disk_free_space(int drive_number, disk_free& out) {
    if (drive_number == 0 && current_drive_index() < 0) return ERROR_NO_CURRENT_DIRECTORY;
    const int index = drive_number == 0 ? current_drive_index() : drive_number - 1;
    drive* d = drive_at(index);
    if (d == nullptr) return ERROR_INVALID_DRIVE;
    return d->free_space(out);
}

int get_disk_free_space(const std::string& dir_path, disk_free& out) {
    resolved_path where;
    drive* d = nullptr;
    if (int err = locate(dir_path, where, d)) return err;
    return d->free_space_of(where.parts, out);
}

int prepare_change(const std::string& dir_path) {
    resolved_path where;
    if (int err = resolve_text(dir_path, where)) return err;
    return drive_at(where.drive_index)->prepare_change();  // resolved: the drive is open
}

bool is_host_drive(int drive_number) {
    const int index = drive_number == 0 ? current_drive_index() : drive_number - 1;
    const drive* d = drive_at(index);
    return d != nullptr && !d->host_root().empty();
}

bool is_host_root(const std::string& dir_path) {
    resolved_path where;
    if (resolve_text(dir_path, where) != DOS_OK || !where.parts.empty()) return false;
    const drive* d = drive_at(where.drive_index);
    return d != nullptr && d->host_root() == "/";
}

int absolute_read(int drive_index, std::uint32_t first_sector, std::uint32_t count, void* buffer) {
    stop_if_interrupted();
    drive* d = drive_at(drive_index);
    if (d == nullptr) return ERROR_INVALID_DRIVE;
    return d->read_sectors(first_sector, count, buffer);
}

int absolute_write(int drive_index, std::uint32_t first_sector, std::uint32_t count, const void* buffer) {
    stop_if_interrupted();
    drive* d = drive_at(drive_index);
    if (d == nullptr) return ERROR_INVALID_DRIVE;
    return d->write_sectors(first_sector, count, buffer);
}

}  // namespace dos
