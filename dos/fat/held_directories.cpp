// Directories held: reached once from the root, listed, looked up by typed
// names, entered by the entries their listings gave.
#include "dos/fat/volume.h"

#include <algorithm>
#include <cstring>

#include "dos/base/codes.h"
#include "dos/base/name_match.h"
#include "dos/base/shown_text.h"

namespace dos::fat {

error volume::open_root(directory_reading& where) {
    if (error rc = take_lock(access::read); rc != error::none) return rc;
    where = directory_reading{};
    where.reading = reading_;
    return error::none;
}

// Each step must still be the entry it was: at its slot of its parent, a
// directory (no label) of the same first cluster.
error volume::check_steps(const directory_step* step) {
    for (; step != nullptr; step = step->parent.get()) {
        directory* d = nullptr;
        if (error rc = directory_at(step->parent_cluster, false, d); rc != error::none) return rc;
        if (!is_listed_entry(*d, step->slot)) return error::directory_changed;
        const std::uint8_t* e = d->entry(step->slot);
        if (!is_directory(e) || first_cluster(e, g_.type()) != step->cluster) return error::directory_changed;
    }
    return error::none;
}

error volume::held(directory_reading& where, access wanted) {
    if (error rc = take_lock(wanted); rc != error::none) return rc;
    if (where.reading != reading_) {
        // The volume was read again (its lock taken anew): another program
        // may have changed it in between.
        if (error rc = check_steps(where.step.get()); rc != error::none) return rc;
        where.reading = reading_;
    } else if (where.step != nullptr && where.removals != removals_) {
        // Within one reading only this program changes the volume: the
        // entry that leads to the directory must still be there (it is not
        // one this program has removed since it was last looked at).
        directory* d = nullptr;
        if (error rc = directory_at(where.step->parent_cluster, false, d); rc != error::none) return rc;
        if (!is_listed_entry(*d, where.step->slot) || !is_directory(d->entry(where.step->slot)) ||
            first_cluster(d->entry(where.step->slot), g_.type()) != where.step->cluster)
            return error::path_not_found;
        where.removals = removals_;
    }
    if (!where.checked) {
        // Entered, not yet read: what it claims to be is checked at its
        // first use.
        if (error rc = check_dot_entries(where.cluster, where.step->parent_cluster); rc != error::none) return rc;
        where.checked = true;
    }
    return error::none;
}

error volume::find(directory_reading& where, const std::string& name, bool want_directory, bool long_names,
                 dir_entry& out) {
    if (error rc = held(where, access::read); rc != error::none) return rc;
    directory* d = nullptr;
    if (error rc = directory_at(where.cluster, false, d); rc != error::none) return rc;
    std::size_t i = 0;
    std::size_t found = 0;
    if (!long_names) {
        std::uint8_t name11[11];
        if (!make_name11(name, name11, false)) return error::file_not_found;
        found = find_entries(*d, name11, want_directory, i);
    } else {
        // A typed name (UTF-8) names the entry whose long name or 8.3 name
        // it is, compared as a pattern with long names compares them
        // (folded, in NFC, the 8.3 name as the code page's characters; "*"
        // and "?" are characters here). No name is preferred: a name that
        // two entries answer to, in whatever case or form, names neither.
        const long_pattern wanted = long_pattern::literal_name(name);
        const text_view& view = terminal_view();
        for (std::size_t k = 0; k < d->count(); ++k) {
            if (ends_directory(d->entry(k))) break;
            if (!is_listed_entry(*d, k) || (want_directory && !is_directory(d->entry(k)))) continue;
            if (!wanted.matches_entry(entry_name(d->entry(k)), long_name_of(*d, k), view)) continue;
            if (found++ == 0) i = k;
        }
    }
    if (found == 0) return error::file_not_found;
    if (found > 1) return error::ambiguous_name;
    out = dir_entry{};
    fill_listed_entry(d->entry(i), g_.type(), out);
    out.ref.place = static_cast<std::uint32_t>(i + 1);
    out.ref.listing = static_cast<std::uint32_t>(reading_);
    out.long_name = long_name_of(*d, i);
    return error::none;
}

error volume::listed_is_empty(directory_reading& where, bool& empty) {
    if (error rc = held(where, access::read); rc != error::none) return rc;
    directory* d = nullptr;
    if (error rc = directory_at(where.cluster, false, d); rc != error::none) return rc;
    empty = true;
    for (std::size_t k = 0; k < d->count(); ++k) {
        const std::uint8_t* x = d->entry(k);
        if (x[0] == 0) break;
        if (x[0] == DELETED || is_long_name(x) || (where.cluster != 0 && k < 2 && is_dot_entry(x))) continue;
        empty = false;
        break;
    }
    return error::none;
}

// ---------------------------------------------------------------- listing

namespace {

// The entries of a held directory, made one at a time from the kept copy
// of the directory (held on to by the cursor, so that it stays whatever the
// cache does meanwhile): no entry is made before it is asked for, and the
// directory is held once.
//
// Only the first two entries of a subdirectory may be its "." and "..";
// a dot entry anywhere else is a damaged one, shown by its name as data
// ("_", "__"), so it never passes for the directory or its parent. Every
// subdirectory shows "." and ".." first, even one whose own entries for
// them are damaged.
class image_list_cursor final : public listing_cursor {
public:
    image_list_cursor(std::shared_ptr<const directory> dir, bool subdirectory, fat_type type, std::uint32_t reading,
                      const list_request& request)
        : dir_(std::move(dir)), type_(type), reading_(reading), request_(request) {
        const directory& d = *dir_;
        end_ = d.count();
        for (std::size_t i = 0; i < d.count(); ++i)
            if (ends_directory(d.entry(i))) {
                end_ = i;
                break;
            }
        if (!subdirectory) return;
        // The first two entries a listing would show, and whether they are
        // the directory's own "." and "..".
        std::size_t shown[2] = {end_, end_};
        std::size_t n = 0;
        for (std::size_t i = 0; i < end_ && n < 2; ++i)
            if (listed(i)) shown[n++] = i;
        const bool has_dot = shown[0] < 2 && is_dot_entry(d.entry(shown[0])) && d.entry(shown[0])[1] != '.';
        const bool has_dotdot =
            has_dot && shown[1] < 2 && is_dot_entry(d.entry(shown[1])) && d.entry(shown[1])[1] == '.';
        if (has_dot && has_dotdot) return;  // they come in their places
        dot_ = has_dot ? static_cast<std::ptrdiff_t>(shown[0]) : -1;
        made_dots_ = 2;
        skip_dots_ = true;
    }

    error next(dir_entry& out) override {
        const directory& d = *dir_;
        if (made_dots_ > 0) {
            const bool dot = made_dots_-- == 2;
            if (dot && dot_ >= 0) {
                fill(static_cast<std::size_t>(dot_), out);
                out.name = ".";
            } else {
                out.name = dot ? "." : "..";
                out.attributes = ATTR_DIRECTORY;
            }
            return error::none;
        }
        while (at_ < end_) {
            const std::size_t i = at_++;
            if (!listed(i)) continue;
            const std::uint8_t* e = d.entry(i);
            const bool dot_entry = i < 2 && d.first_cluster != 0 && is_dot_entry(e);
            if (dot_entry && skip_dots_) continue;
            fill(i, out);
            if (dot_entry) {
                out.name = e[1] == '.' ? ".." : ".";
                return error::none;
            }
            if (request_.filter != nullptr) {
                std::string long_name = request_.long_names ? long_name_of(d, i) : std::string();
                if (!request_.filter->wanted(out.name, long_name) &&
                    !(request_.keep_directories && is_directory(e))) {
                    out = dir_entry{};
                    continue;
                }
                out.long_name = std::move(long_name);
            } else if (request_.long_names) {
                out.long_name = long_name_of(d, i);
            }
            return error::none;
        }
        return error::no_more_files;
    }

    std::size_t remaining_hint() const override { return static_cast<std::size_t>(made_dots_) + (end_ - at_); }

private:
    bool listed(std::size_t i) const {
        const std::uint8_t* e = dir_->entry(i);
        return !is_deleted(e) && !is_long_name(e);
    }
    void fill(std::size_t i, dir_entry& out) const {
        fill_listed_entry(dir_->entry(i), type_, out);
        out.ref.place = static_cast<std::uint32_t>(i + 1);
        out.ref.listing = reading_;
    }

    std::shared_ptr<const directory> dir_;
    fat_type type_;
    std::uint32_t reading_;  // the reading of the volume the entries come from
    list_request request_;
    std::size_t end_ = 0;
    std::size_t at_ = 0;
    int made_dots_ = 0;         // "." and ".." still to be made before the entries
    std::ptrdiff_t dot_ = -1;   // the entry that is the directory's own ".", when it has one
    bool skip_dots_ = false;
};

}  // namespace

error volume::open_list(directory_reading& where, const list_request& request, std::unique_ptr<listing_cursor>& out) {
    out.reset();
    if (error rc = held(where, access::read); rc != error::none) return rc;
    directory* d = nullptr;
    if (error rc = directory_at(where.cluster, false, d); rc != error::none) return rc;
    out = std::make_unique<image_list_cursor>(dirs_.share(where.cluster), where.cluster != 0, g_.type(),
                                              static_cast<std::uint32_t>(reading_), request);
    return error::none;
}

// ---------------------------------------------------------------- entries by their refs

// The entry at the place the listing gave: still a live entry a listing
// shows, of the same first cluster. Within the reading of the volume that
// listed it only this program changes the volume, so that is the entry
// listed. A file listed in an earlier reading (before the lock was taken
// again: another program may have renamed it, or put another file of the
// same cluster in its place) is no longer known by its place; a directory
// is, as every held directory is checked again by its place and first
// cluster (see check_steps).
error volume::find_listed(directory_reading& where, const entry_ref& ref, directory*& d, std::size_t& i) {
    if (ref.place == 0) return error::file_not_found;
    if (error rc = directory_at(where.cluster, false, d); rc != error::none) return rc;
    i = ref.place - 1;
    if (!is_listed_entry(*d, i)) return error::file_not_found;
    const std::uint8_t* e = d->entry(i);
    if (first_cluster(e, g_.type()) != ref.node) return error::directory_changed;
    if (ref.listing != static_cast<std::uint32_t>(reading_) && !is_directory(e)) return error::directory_changed;
    return error::none;
}

error volume::still_holds(directory_reading& where, const entry_ref& ref) {
    if (error rc = held(where, access::read); rc != error::none) return rc;
    directory* d = nullptr;
    std::size_t i = 0;
    if (error rc = find_listed(where, ref, d, i); rc != error::none)
        return rc == error::file_not_found ? error::directory_changed : rc;
    return is_directory(d->entry(i)) ? error::none : error::directory_changed;
}

error volume::open_child(directory_reading& parent, const entry_ref& ref, directory_reading& out) {
    if (error rc = held(parent, access::read); rc != error::none) return rc;
    directory* d = nullptr;
    std::size_t i = 0;
    if (error rc = find_listed(parent, ref, d, i); rc != error::none)
        return rc == error::file_not_found ? error::path_not_found : rc;
    if (!is_directory(d->entry(i))) return error::directory_changed;
    std::uint32_t cluster = 0;
    if (error rc = directory_cluster_of(d->entry(i), cluster); rc != error::none) return rc;
    auto step = std::make_shared<directory_step>();
    step->parent = parent.step;
    step->parent_cluster = parent.cluster;
    step->slot = static_cast<std::uint32_t>(i);
    step->cluster = cluster;
    out.cluster = cluster;
    out.reading = reading_;
    out.removals = removals_;
    out.step = std::move(step);
    out.checked = false;
    return error::none;
}

error volume::listed_allocation(directory_reading& where, const entry_ref& ref, std::vector<std::uint32_t>& clusters) {
    clusters.clear();
    if (error rc = held(where, access::read); rc != error::none) return rc;
    directory* d = nullptr;
    std::size_t i = 0;
    if (error rc = find_listed(where, ref, d, i); rc != error::none) return rc;
    // The entry is copied: reading the chain may not keep the directory.
    entry_bytes e{};
    std::memcpy(e.data(), d->entry(i), ENTRY_SIZE);
    return entry_chain(e.data(), clusters);
}

}  // namespace dos::fat
