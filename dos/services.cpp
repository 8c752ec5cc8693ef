// Directory, attribute, drive and sector services over the drive table.
//
// A typed path is resolved once (open_directory): each component is looked
// up in the directory before it, from the drive's root, and the directory
// reached is held. Everything else works on held directories and on the
// entries their listings gave, so nothing found is ever looked up again by
// its name from the root.
#include <algorithm>
#include <iterator>

#include "dos/drive_table.h"
#include "dos/base/short_names.h"
#include "dos/base/shown_text.h"

namespace dos {

// A directory held: its drive, what the drive holds of it, and how it was
// reached (its parent and its entry there; none for a root).
struct listing_state {
    int drive_index = -1;
    drive* owner = nullptr;
    std::shared_ptr<drive_listing> kept;
    std::shared_ptr<listing_state> parent;
    std::string name;    // its DOS name in the parent
    std::string long_name;  // its long name there ("" for none)
    bool named_by_long = false;  // the path typed named it by its long name
    entry_ref ref;       // its entry in the parent
    std::size_t depth = 0;  // components from the root
};

struct search_state {
    std::unique_ptr<listing_cursor> cursor;  // null once the search has ended
    std::shared_ptr<listing_state> listing;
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
            c = upper_ascii(c);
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

// Starts the search of a listing read into state: its first entry that
// matches pattern (the 11-character form) and attr_mask goes into record.
error start_search(std::shared_ptr<search_state> state, std::shared_ptr<listing_state> listing, std::string pattern,
                 unsigned attr_mask, find_record& record) {
    state->listing = std::move(listing);
    state->pattern = std::move(pattern);
    state->any_name = state->pattern.find_first_not_of('?') == std::string::npos;
    state->attr_mask = attr_mask;
    record.search = std::move(state);
    return find_next(record);
}

// The held directory of dir and its drive, while that drive is still the
// one it was reached on (the drives may have been let go and mapped again
// since): error::invalid_handle otherwise.
error held_of(const listed_dir& dir, listing_state*& held, drive*& d) {
    held = dir.state.get();
    if (held == nullptr || !held->kept) return error::invalid_handle;
    d = drive_at(held->drive_index);
    if (d == nullptr || d != held->owner) return error::invalid_handle;
    return error::none;
}

// Holds the root of the drive where names.
error open_root_of(const resolved_path& where, std::shared_ptr<listing_state>& out) {
    drive* d = drive_at(where.drive_index);
    if (d == nullptr) return error::path_not_found;
    auto root = std::make_shared<listing_state>();
    root->drive_index = where.drive_index;
    root->owner = d;
    if (error err = d->open_root(root->kept); err != error::none) return err;
    out = std::move(root);
    return error::none;
}

// Holds the directory made of the first count components of where, each
// entered from the one before it. A directory met twice on the way (a
// damaged volume whose entries lead back up) is refused.
error open_parts(const resolved_path& where, std::size_t count, std::shared_ptr<listing_state>& out,
               bool long_names = false) {
    std::shared_ptr<listing_state> at;
    if (error err = open_root_of(where, at); err != error::none) return err;
    std::vector<entry_ref> ancestors{at->kept->self()};
    for (std::size_t k = 0; k < count; ++k) {
        const name_kind kind = k < where.dos_parts ? name_kind::dos
                               : long_names       ? name_kind::typed_long
                                                  : name_kind::typed;
        dir_entry item;
        if (error err = at->kept->find(where.parts[k], kind, true, item); err != error::none)
            return err == error::file_not_found ? error::path_not_found : err;
        for (const entry_ref& a : ancestors)
            if (a.device == item.ref.device && a.node == item.ref.node) return error::read_fault;
        auto next = std::make_shared<listing_state>();
        next->drive_index = at->drive_index;
        next->owner = at->owner;
        if (error err = at->kept->open_child(item.ref, next->kept); err != error::none)
            return err == error::file_not_found ? error::path_not_found : err;
        next->name = item.name;
        next->long_name = item.long_name;
        // Typed as its host name rather than its DOS name: said so too. (A
        // DOS name typed with a dot and no extension, "SUB.", is that DOS
        // name.)
        std::string typed = upper_ascii(where.parts[k]);
        if (typed.size() > 1 && typed.back() == '.' && typed != "..") typed.pop_back();
        next->named_by_long = kind != name_kind::dos && typed != item.name;
        next->ref = item.ref;
        next->depth = at->depth + 1;
        next->parent = std::move(at);
        ancestors.push_back(next->kept->self());
        at = std::move(next);
    }
    out = std::move(at);
    return error::none;
}

// Lists the held directory listing and starts a search of it.
error list_held(std::shared_ptr<listing_state> listing, std::string pattern, unsigned attr_mask,
              find_record& record, const list_request& request = list_request{}) {
    auto state = std::make_shared<search_state>();
    if (error err = listing->kept->open_list(request, state->cursor); err != error::none)
        return err == error::file_not_found ? error::path_not_found : err;
    return start_search(std::move(state), std::move(listing), std::move(pattern), attr_mask, record);
}

// The entry the last component of a typed path names, in the directory
// before it, held in dir.
error find_typed_entry(const std::string& path, std::shared_ptr<listing_state>& dir, dir_entry& item) {
    resolved_path where;
    if (error err = resolve_text(path, where); err != error::none) return err == error::invalid_drive ? error::path_not_found : err;
    if (where.parts.empty()) return error::access_denied;  // a root
    if (error err = open_parts(where, where.parts.size() - 1, dir); err != error::none) return err;
    const name_kind kind = where.parts.size() <= where.dos_parts ? name_kind::dos : name_kind::typed;
    const error err = dir->kept->find(where.parts.back(), kind, false, item);
    // After a failed write-back the entry may be on the disk whatever the
    // drive's copy in memory says: that is said, not "not found".
    if (err == error::file_not_found && dir->owner->write_back_failure() != error::none)
        return dir->owner->write_back_failure();
    return err;
}

}  // namespace

error find_next(find_record& record) {
    search_state* s = record.search.get();
    if (s == nullptr || !s->cursor) return error::no_more_files;
    for (;;) {
        dir_entry item;
        if (const error err = s->cursor->next(item); err != error::none) {
            // The search has ended (or a look failed, which ends it too);
            // what it read goes, but the directory stays held
            // (listed_directory) for what is done in it next.
            s->cursor.reset();
            return err;
        }
        if (item.looked && !mask_allows(s->attr_mask, item.attributes)) continue;
        if (!s->any_name && !pattern_matches(s->pattern, item.name)) continue;
        static_cast<dir_entry&>(record) = std::move(item);
        return error::none;
    }
}

std::size_t find_remaining(const find_record& record) {
    const search_state* s = record.search.get();
    return s == nullptr || !s->cursor ? 0 : s->cursor->remaining_hint();
}

result<listed_dir> open_directory(const std::string& path, bool long_names) {
    stop_if_interrupted();
    resolved_path where;
    if (error err = resolve_text(path, where); err != error::none)
        return err == error::invalid_drive ? error::path_not_found : err;
    listed_dir out;
    if (error err = open_parts(where, where.parts.size(), out.state, long_names); err != error::none) return err;
    return out;
}

std::string directory_path(const listed_dir& dir, bool long_names) {
    const listing_state* held = dir.state.get();
    if (held == nullptr) return {};
    std::vector<const listing_state*> chain;
    for (const listing_state* s = held; s != nullptr && s->parent != nullptr; s = s->parent.get()) chain.push_back(s);
    std::string out(1, static_cast<char>('A' + held->drive_index));
    out += ":\\";
    for (std::size_t k = chain.size(); k-- > 0;) {
        const listing_state* s = chain[k];
        if (k + 1 != chain.size()) out += '\\';
        if ((long_names || s->named_by_long) && !s->long_name.empty())
            out += path_part_text(s->long_name);  // never more parts than the path has
        else if (long_names)
            out += shown(s->name, text_source::dos);
        else
            out += s->name;
    }
    return out;
}

error find_first(const std::string& pattern, unsigned attr_mask, find_record& record) {
    stop_if_interrupted();
    record.search.reset();
    if (pattern.empty() || pattern.back() == '\\' || pattern.back() == ':') {
        resolved_path where;
        if (error err = resolve_text(pattern, where); err != error::none) return err == error::invalid_drive ? error::path_not_found : err;
        return error::no_more_files;
    }
    resolved_path where;
    if (error err = resolve_text(pattern, where); err != error::none) return err == error::invalid_drive ? error::path_not_found : err;
    if (where.parts.empty()) return error::no_more_files;
    std::shared_ptr<listing_state> dir;
    if (error err = open_parts(where, where.parts.size() - 1, dir); err != error::none) return err;
    return list_held(std::move(dir), padded_form(where.parts.back()), attr_mask, record);
}

// Whether every directory from the root down to held is still what its
// parent's entry leads to, asked of each parent through the entry it gave
// (never by a name): a directory held across a wait (a question) whose
// path now leads elsewhere (a component swapped for a link or another
// directory) is error::directory_changed.
error check_still_reached(const listing_state* held) {
    for (const listing_state* s = held; s != nullptr && s->parent != nullptr; s = s->parent.get())
        if (error err = s->parent->kept->still_holds(s->ref); err != error::none) return err;
    return error::none;
}

error find_first_in(const listed_dir& dir, unsigned attr_mask, find_record& record, const list_request& request) {
    stop_if_interrupted();
    record.search.reset();
    listing_state* held = nullptr;
    drive* d = nullptr;
    if (error err = held_of(dir, held, d); err != error::none) return err;
    if (error err = check_still_reached(held); err != error::none) return err;
    return list_held(dir.state, std::string(11, '?'), attr_mask, record, request);
}

listed_dir listed_directory(const find_record& record) {
    listed_dir out;
    if (record.search) out.state = record.search->listing;
    return out;
}

listed_dir parent_directory(const listed_dir& dir) {
    listed_dir out;
    if (dir.state) out.state = dir.state->parent;
    return out;
}

void directory_ancestry(const listed_dir& dir, std::vector<entry_ref>& out) {
    out.clear();
    for (const listing_state* s = dir.state.get(); s != nullptr; s = s->parent.get())
        if (s->kept) out.push_back(s->kept->self());
    std::reverse(out.begin(), out.end());
}

error find_first_in(const listed_dir& parent, const dir_entry& entry, unsigned attr_mask, find_record& record,
                  const list_request& request) {
    stop_if_interrupted();
    record.search.reset();
    listing_state* above = nullptr;
    drive* d = nullptr;
    if (error err = held_of(parent, above, d); err != error::none) return err;
    if (entry.name.empty() || entry.name[0] == '.') return error::path_not_found;  // "." and ".." alone begin with one
    auto listing = std::make_shared<listing_state>();
    listing->drive_index = above->drive_index;
    listing->owner = d;
    if (error err = above->kept->open_child(entry.ref, listing->kept); err != error::none)
        return err == error::file_not_found ? error::path_not_found : err;
    listing->parent = parent.state;
    listing->name = entry.name;
    listing->long_name = entry.long_name;
    listing->ref = entry.ref;
    listing->depth = above->depth + 1;
    return list_held(std::move(listing), std::string(11, '?'), attr_mask, record, request);
}

error look_at_listed_file(const listed_dir& dir, dir_entry& entry) {
    stop_if_interrupted();
    listing_state* held = nullptr;
    drive* d = nullptr;
    if (error err = held_of(dir, held, d); err != error::none) return err;
    return held->kept->look(entry);
}

error delete_listed_file(const listed_dir& dir, const dir_entry& entry, bool just_looked, claim_conflict& conflict) {
    stop_if_interrupted();
    conflict = claim_conflict{};
    listing_state* held = nullptr;
    drive* d = nullptr;
    if (error err = held_of(dir, held, d); err != error::none) return err;
    if (entry.name.empty() || entry.name[0] == '.') return error::access_denied;  // "." and ".." alone begin with one
    hold_signals_for_change(*d);
    return name_claimant(held->drive_index, held->kept->delete_file(entry.ref, just_looked, conflict), conflict);
}

bool holds_current_directory(const listed_dir& dir) {
    const listing_state* s = dir.state.get();
    if (s == nullptr) return false;
    if (s->parent == nullptr) return true;  // a root
    const drive_path& current = current_dir_of(s->drive_index);
    if (current.size() < s->depth) return false;
    // dir holds the current directory when its names from the root are the
    // first ones of the current directory's.
    for (; s != nullptr && s->parent != nullptr; s = s->parent.get())
        if (current[s->depth - 1] != s->name) return false;
    return true;
}

error remove_listed_directory(const listed_dir& dir, overwrite_schedule* schedule, claim_conflict& conflict,
                            error& overwrite_failure) {
    stop_if_interrupted();
    conflict = claim_conflict{};
    overwrite_failure = error::none;
    listing_state* held = nullptr;
    drive* d = nullptr;
    if (error err = held_of(dir, held, d); err != error::none) return err;
    if (held->parent == nullptr) return error::access_denied;  // a root
    // The current directory and every directory that holds it stay.
    if (holds_current_directory(dir)) return error::current_directory;
    listing_state* parent = held->parent.get();
    if (!parent->kept || drive_at(parent->drive_index) != parent->owner) return error::invalid_handle;
    hold_signals_for_change(*d);
    return name_claimant(held->drive_index,
                         parent->kept->remove_directory(held->ref, schedule, conflict, overwrite_failure), conflict);
}

error set_listed_file_attributes(const listed_dir& dir, const dir_entry& entry, unsigned attributes) {
    stop_if_interrupted();
    listing_state* held = nullptr;
    drive* d = nullptr;
    if (error err = held_of(dir, held, d); err != error::none) return err;
    if (entry.name.empty() || entry.name[0] == '.') return error::access_denied;  // "." and ".." alone begin with one
    hold_signals_for_change(*d);
    return held->kept->set_attributes(entry.ref, attributes);
}

error listed_directory_is_empty(const listed_dir& dir, bool listed, bool& empty) {
    listing_state* held = nullptr;
    drive* d = nullptr;
    if (error err = held_of(dir, held, d); err != error::none) return err;
    return held->kept->is_empty(listed, empty);
}

bool is_host_root(const listed_dir& dir) {
    listing_state* held = nullptr;
    drive* d = nullptr;
    if (held_of(dir, held, d) != error::none) return false;
    return held->kept->is_host_root();
}

error get_disk_free_space(const listed_dir& dir, disk_free& out) {
    listing_state* held = nullptr;
    drive* d = nullptr;
    if (error err = held_of(dir, held, d); err != error::none) return err;
    return held->kept->free_space(out);
}

error prepare_change(const listed_dir& dir) {
    listing_state* held = nullptr;
    drive* d = nullptr;
    if (error err = held_of(dir, held, d); err != error::none) return err;
    hold_signals_for_change(*d);
    return d->prepare_change();
}

error get_file_attributes(const std::string& path, unsigned& attributes) {
    resolved_path where;
    if (error err = resolve_text(path, where); err != error::none) return err == error::invalid_drive ? error::path_not_found : err;
    if (where.parts.empty()) {
        attributes = ATTR_DIRECTORY;  // a root
        std::shared_ptr<listing_state> root;
        return open_root_of(where, root);
    }
    std::shared_ptr<listing_state> dir;
    dir_entry item;
    if (error err = find_typed_entry(path, dir, item); err != error::none) return err;
    attributes = item.attributes;
    return error::none;
}

error delete_file(const std::string& path) {
    stop_if_interrupted();
    // The change is prepared before the file is looked up, so that it is
    // found in the reading of the drive that changes it.
    resolved_path where;
    if (error err = resolve_text(path, where); err != error::none) return err == error::invalid_drive ? error::path_not_found : err;
    if (drive* d = drive_at(where.drive_index)) {
        hold_signals_for_change(*d);
        if (error err = d->prepare_change(); err != error::none) return err;
    }
    std::shared_ptr<listing_state> dir;
    dir_entry item;
    if (error err = find_typed_entry(path, dir, item); err != error::none) return err;
    hold_signals_for_change(*dir->owner);
    claim_conflict conflict;
    const error err = dir->kept->delete_file(item.ref, false, conflict);
    // A file this program made that shares clusters with another is left
    // as it is: that is an access it is denied.
    return err == error::cross_linked ? error::access_denied : err;
}

error name_claimant(int drive_index, error err, claim_conflict& conflict) {
    if (err != error::cross_linked) return err;
    const std::string drive = std::string(1, static_cast<char>('A' + drive_index)) + ":";
    if (!conflict.other.empty()) conflict.other = drive + conflict.other;
    if (!conflict.unread.empty()) conflict.unread = drive + conflict.unread;
    return err;
}

listing_access held_listing(const listed_dir& dir) {
    listing_access out;
    listing_state* held = nullptr;
    if (held_of(dir, held, out.owner) != error::none) return listing_access{};
    out.kept = held->kept.get();
    out.drive_index = held->drive_index;
    return out;
}

error get_current_directory(int drive_number, std::string& out) {
    if (drive_number == 0 && current_drive_index() < 0) return error::no_current_directory;
    const int index = drive_number == 0 ? current_drive_index() : drive_number - 1;
    if (drive_at(index) == nullptr) return error::invalid_drive;
    out = format_dos_path(index, current_dir_of(index));
    return error::none;
}

error get_current_directory(std::string& out) { return get_current_directory(0, out); }

error full_path(std::string& out, const std::string& path, bool as_typed) {
    resolved_path where;
    if (error err = resolve_text(path, where); err != error::none) return err;
    out = format_dos_path(where.drive_index, where.parts);
    if (as_typed) {
        // The parts as typed (those of the current directory are the DOS
        // names it holds).
        out.resize(3);
        for (std::size_t k = 0; k < where.parts.size(); ++k) {
            if (k) out += '\\';
            out += where.parts[k];
        }
    }
    return error::none;
}

int get_current_drive() { return current_drive_index() + 1; }

bool has_current_directory() { return shell_directory_at_start().known; }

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

error get_disk_free_space(int drive_number, disk_free& out) {
    if (drive_number == 0 && current_drive_index() < 0) return error::no_current_directory;
    const int index = drive_number == 0 ? current_drive_index() : drive_number - 1;
    drive* d = drive_at(index);
    if (d == nullptr) return error::invalid_drive;
    return d->free_space(out);
}

bool is_host_drive(int drive_number) {
    const int index = drive_number == 0 ? current_drive_index() : drive_number - 1;
    drive* d = drive_at(index);
    return d != nullptr && d->host() != nullptr;
}

error absolute_read(int drive_index, std::uint32_t first_sector, std::uint32_t count, void* buffer) {
    stop_if_interrupted();
    drive* d = drive_at(drive_index);
    if (d == nullptr) return error::invalid_drive;
    drive_volume* v = d->volume();
    if (v == nullptr) return error::sector_not_found;  // a host drive has no sectors
    return v->read_sectors(first_sector, count, buffer);
}

error absolute_write(int drive_index, std::uint32_t first_sector, std::uint32_t count, const void* buffer) {
    stop_if_interrupted();
    drive* d = drive_at(drive_index);
    if (d == nullptr) return error::invalid_drive;
    drive_volume* v = d->volume();
    if (v == nullptr) return error::sector_not_found;
    hold_signals_for_change(*d);
    return v->write_sectors(first_sector, count, buffer);
}

}  // namespace dos
