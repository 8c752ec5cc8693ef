// The deletion walk.
//
// The toolkit's walk reads each directory once into a list sorted by name.
// With recursion, every plain subdirectory is processed completely (and
// removed when that emptied it) before the first file of its parent is
// looked at: the files are deleted when the walk leaves a directory, so the
// walk is depth first and post order.
#include "vrem/walk.h"

#include <optional>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/base/shown_text.h"
#include "dos/shown_paths.h"
#include "toolkit/date_time.h"
#include "toolkit/dos_path.h"
#include "toolkit/messages.h"
#include "toolkit/pager.h"
#include "toolkit/walk.h"
#include "vrem/confirm.h"

namespace vrem {

namespace {

// True when the attribute and archive tests keep the entry back.
bool kept_by_attributes(const delete_settings& settings, std::uint8_t attributes) {
    if ((attributes & dos::ATTR_ARCHIVE) && settings.archive == archive_rule::only_clear) return true;
    if (!(attributes & dos::ATTR_ARCHIVE) && settings.archive == archive_rule::only_set) return true;
    if ((attributes & dos::ATTR_READ_ONLY) && !settings.include_readonly) return true;
    if ((attributes & dos::ATTR_HIDDEN) && !settings.include_hidden) return true;
    if ((attributes & dos::ATTR_SYSTEM) && !settings.include_system) return true;
    return false;
}

// Whether each directory's files are asked about as a whole first.
bool asks_directory(const delete_settings& settings) {
    return settings.verify == verify_level::directories || settings.verify == verify_level::all;
}

// A file the listing looked at itself (an image's entry, a host directory
// read whole) was not looked at just now: it is looked at again before it
// goes.
bool entry_was_looked_before(const toolkit::dir_entry& listed) { return listed.looked; }

bool listing_directories(const delete_settings& settings) {
    return settings.list == list_level::all || settings.list == list_level::directories;
}

// The full name of the file being deleted as its messages give it (its
// directory's prefix, kept in a buffer reused for every file of the
// directory, and its name as listed), made only when a message needs it.
class full_name_of {
public:
    full_name_of(std::string& buffer, std::size_t prefix, const std::string& name)
        : buffer_(buffer), prefix_(prefix), name_(name) {}
    const std::string& text() {
        if (!made_) {
            buffer_.resize(prefix_);
            buffer_ += name_;
            made_ = true;
        }
        return buffer_;
    }
    // The directory's prefix with another name.
    std::string with_name(const std::string& name) const { return buffer_.substr(0, prefix_) + name; }

private:
    std::string& buffer_;
    std::size_t prefix_;
    const std::string& name_;
    bool made_ = false;
};

// A name in its column: as the terminal shows it, padded to 12 characters.
// With long names, the entry's long name.
std::string name_column(const delete_settings& settings, const toolkit::dir_entry& entry) {
    std::string out;
    if (settings.long_names)
        dos::append_padded(out, dos::shown(toolkit::long_name_text(entry), dos::text_source::host), 12);
    else
        dos::append_padded(out, dos::shown(toolkit::dotted_name(entry.name)), 12);
    return out;
}

// Deletes one selected file: clears its read-only bit when it has one,
// overwrites it with "/secure", deletes it. A file whose overwrite failed
// is not deleted, so that what could not be overwritten is not left behind
// as free space; a file whose deletion failed gets its read-only bit back.
// Each step takes the entry its directory's listing showed, found in that
// directory by its name and identity, never by a path. True when the file
// was deleted.
bool delete_one(delete_run& run, const toolkit::dir_entry& entry, full_name_of& full_name,
                const dos::listed_dir& listed, bool just_looked) {
    const bool read_only = (entry.attributes & dos::ATTR_READ_ONLY) != 0;
    const bool long_names = run.settings.long_names;
    const auto set_attributes = [&](unsigned attributes) {
        return dos::set_listed_file_attributes(listed, entry, attributes);
    };
    if (read_only) {
        if (dos::error err = set_attributes(entry.attributes & ~dos::ATTR_READ_ONLY); err != dos::error::none) {
            toolkit::report_error("\nUnable to delete %s: %s\n", dos::shown_path(full_name.text(), long_names).c_str(),
                                  toolkit::dos_error_reason(err).c_str());
            return false;
        }
    }
    dos::error err = dos::error::none;
    if (run.secure != nullptr) {
        // Named in its messages by its DOS name, without the "." it is listed with.
        const std::string shown_name = full_name.with_name(long_names ? toolkit::long_name_text(entry) : entry.name);
        err = overwrite_file(*run.secure, listed, entry, shown_name);
    }
    if (err == dos::error::none) {
        dos::claim_conflict conflict;
        err = dos::delete_listed_file(listed, entry, just_looked, conflict);
        if (err == dos::error::cross_linked)
            report_claim_conflict(conflict, full_name.text(), "deleted", long_names);
        else if (err != dos::error::none)
            toolkit::report_error("\nUnable to delete %s: %s\n", dos::shown_path(full_name.text(), long_names).c_str(),
                                  toolkit::dos_error_reason(err).c_str());
    }
    if (err == dos::error::none) return true;
    if (read_only && set_attributes(entry.attributes) != dos::error::none)
        toolkit::report_error("Unable to set the read-only attribute of %s again\n",
                              dos::shown_path(full_name.text(), long_names).c_str());
    return false;
}

// Hands the walk's directories to the deletion: files are deleted when the
// walk leaves a directory, after its subdirectories, and each emptied
// subdirectory is removed there too.
class deletion_visitor : public toolkit::walk_visitor {
public:
    explicit deletion_visitor(delete_run& run) : run_(run) {}

    toolkit::walk_step enter(const std::string&, const toolkit::dir_list&) override {
        kept_subdirectories_.push_back(0);
        return toolkit::walk_step::descend;
    }

    void leave(const std::string& dir, const toolkit::dir_scan& scan, const toolkit::walk_origin& origin) override {
        const bool files_gone = delete_listed_files(run_, scan.entries, dir, scan.directory);
        const bool emptied = files_gone && kept_subdirectories_.back() == 0;
        kept_subdirectories_.pop_back();
        if (origin.parent == nullptr) {
            top_emptied_ = emptied;
            top_ = scan.directory;
            return;
        }
        if (!emptied || remove_emptied_directory(run_, dir, scan.directory) == removal::kept)
            ++kept_subdirectories_.back();
    }

    void failed(const toolkit::walk_error& error) override {
        if (error.fault == toolkit::walk_fault::other_file_system)
            toolkit::report_error("Directory %s is on another file system: not entered\n",
                                  dos::shown_path(error.dir, run_.settings.long_names).c_str());
        else
            toolkit::report_error("Unable to read directory %s: %s\n",
                                  dos::shown_path(error.dir, run_.settings.long_names).c_str(), error.reason().c_str());
        ++run_.counters.failures;
        if (!kept_subdirectories_.empty()) ++kept_subdirectories_.back();
    }

    bool top_emptied() const { return top_emptied_; }
    const dos::listed_dir& top() const { return top_; }

private:
    delete_run& run_;
    std::vector<long> kept_subdirectories_;  // one count per directory on the path
    bool top_emptied_ = false;
    dos::listed_dir top_;
};

}  // namespace

toolkit::run_step walk_directory(delete_run& run, const toolkit::file_spec& spec, walked_top& out) {
    deletion_visitor visitor(run);
    // Files come by name alone and are looked at once, just before they
    // are judged and deleted.
    const toolkit::walk_request request{.spec = spec,
                                        .attr_mask = WALK_ATTRIBUTE_MASK,
                                        .order = toolkit::sort_order::by_name,
                                        .debug = toolkit::debug_report::none,
                                        .long_paths = run.settings.long_names,
                                        .long_names = run.settings.long_names,
                                        .look_later = true,
                                        .leave_unnamed_directories = true,
                                        .one_file_system = run.settings.one_file_system};
    const toolkit::run_step step = toolkit::walk_tree(request, visitor, out.top);
    out.top_directory = visitor.top();
    out.outcome = visitor.top_emptied() ? walk_outcome::emptied : walk_outcome::kept;
    return step;
}

bool delete_listed_files(delete_run& run, const toolkit::dir_list& list, const std::string& dir,
                         const dos::listed_dir& listed) {
    if (list.empty()) {
        // A directory left empty by an interrupted secure run may still hold
        // the entries it deleted: they are scrubbed all the same.
        if (run.secure != nullptr && dos::failed(scrub_directory(*run.secure, listed, dir))) ++run.counters.failures;
        return true;
    }
    const delete_settings& settings = run.settings;
    long kept = 0;
    long deleted = 0;
    bool asked_directory = false;
    // The full name of each file is its directory's prefix and its name, in
    // one buffer reused for every file of the directory.
    std::string full_name = toolkit::join_dos_path(dir, "");
    const std::size_t prefix = full_name.size();
    std::string listed_name;  // each file's name as listed ("README.")

    toolkit::dir_entry looked;  // a file listed by name alone, once looked at
    for (const toolkit::dir_entry& listed_entry : list) {
        const toolkit::dir_entry* current = &listed_entry;
        // A pause of the listing between the look and the delete (the
        // directory's name printed at "-- More --") is a wait like a
        // question: the file is then looked at once more before it goes.
        const long pauses_at_look = toolkit::pager_pauses();
        if (!listed_entry.looked) {
            looked = listed_entry;
            if (const dos::error r = toolkit::look_at_entry(listed, looked); r != dos::error::none) {
                if (r == dos::error::file_not_found) continue;  // gone since the directory was read
                const std::string name = settings.long_names ? toolkit::long_name_text(listed_entry)
                                                             : toolkit::dotted_name(listed_entry.name);
                toolkit::report_error("\nUnable to delete %s: %s\n",
                                      dos::shown_path(toolkit::join_dos_path(dir, name), settings.long_names).c_str(),
                                      toolkit::dos_error_reason(r).c_str());
                ++kept;
                ++run.counters.failures;
                continue;
            }
            current = &looked;
        }
        const toolkit::dir_entry& entry = *current;
        if (entry.attributes & dos::ATTR_DIRECTORY) continue;
        // Whether a question comes between the look and the delete: then
        // the file is looked at once more before it goes.
        bool asked = false;
        if (kept_by_attributes(settings, entry.attributes)) {
            ++kept;
            continue;
        }
        if ((settings.window.since_given || settings.window.before_given) &&
            toolkit::outside_date_window(settings.window, entry.date, entry.time))
            continue;
        if (!asked_directory) {
            asked_directory = true;
            asked = asks_directory(settings);
            if (ask_directory(settings, dir) == directory_answer::declined) return false;
        }
        asked = asked || settings.verify == verify_level::all;
        const file_answer answer = ask_file(settings, entry);
        if (answer == file_answer::leave) {
            ++kept;
            continue;
        }
        if (answer == file_answer::leave_rest) {
            kept = 1;
            break;
        }
        if (settings.long_names)
            listed_name = toolkit::long_name_text(entry);
        else
            toolkit::dotted_name(entry.name, listed_name);
        full_name_of name(full_name, prefix, listed_name);
        const bool just_looked =
            !entry_was_looked_before(listed_entry) && !asked && toolkit::pager_pauses() == pauses_at_look;
        if (delete_one(run, entry, name, listed, just_looked)) {
            // "/list" names a file once it is gone, never one that stayed.
            if (settings.list == list_level::all && settings.verify != verify_level::all)
                toolkit::paged_printf("     %s\n", name_column(settings, entry).c_str());
            ++deleted;
        } else {
            ++kept;
            ++run.counters.failures;
        }
    }

    if (run.secure != nullptr && dos::failed(scrub_directory(*run.secure, listed, dir))) ++run.counters.failures;
    run.counters.files_deleted += deleted;
    return kept == 0;
}

directory_answer ask_directory(const delete_settings& settings, const std::string& dir) {
    if (settings.verify == verify_level::directories || settings.verify == verify_level::all) {
        const int key =
            ask(toolkit::format_text("\nDelete files from %s  (Y or [N]) - ", dos::shown_path(dir, settings.long_names).c_str()));
        return is_yes(key) ? directory_answer::go_on : directory_answer::declined;
    }
    if (listing_directories(settings)) toolkit::paged_printf("\nDirectory %s\n", dos::shown_path(dir, settings.long_names).c_str());
    return directory_answer::go_on;
}

file_answer ask_file(const delete_settings& settings, const toolkit::dir_entry& entry) {
    if (settings.verify == verify_level::all) {
        const int key = ask(toolkit::format_text("Delete %s  (Y, [N], or (S)kip) - ", name_column(settings, entry).c_str()));
        if (is_skip(key)) return file_answer::leave_rest;
        if (is_yes(key)) return file_answer::remove;
        return file_answer::leave;
    }
    return file_answer::remove;
}

removal remove_emptied_directory(delete_run& run, const std::string& dir, const dos::listed_dir& own) {
    const delete_settings& settings = run.settings;
    if (!settings.remove_directories) return removal::kept;
    bool empty = false;
    if (dos::listed_directory_is_empty(own, true, empty) != dos::error::none) {
        empty = directory_is_empty(run, dir, own) == emptiness::empty;
    }
    if (!empty) return removal::kept;
    // Neither the current directory (nor one that holds it) nor a root.
    if (dos::holds_current_directory(own)) return removal::kept;
    if (settings.verify == verify_level::all) {
        if (!is_yes(ask(toolkit::format_text("Remove directory  %s  (Y or [N]) - ", dos::shown_path(dir, settings.long_names).c_str()))))
            return removal::kept;
    }
    // With "/secure" its clusters are overwritten once it is gone. One whose
    // clusters another entry claims too is not removed: its removal would
    // free them.
    std::optional<pass_schedule> schedule;
    if (run.secure != nullptr) schedule.emplace(*run.secure);
    dos::claim_conflict conflict;
    dos::error overwrite_failure = dos::error::none;
    const dos::error err = dos::remove_listed_directory(own, schedule ? &*schedule : nullptr, conflict, overwrite_failure);
    if (err == dos::error::cross_linked) {
        report_claim_conflict(conflict, dir, run.secure != nullptr ? "overwritten" : "removed", settings.long_names);
        ++run.counters.failures;
        return removal::kept;
    }
    if (err == dos::error::directory_changed) {
        // Its name leads elsewhere now: what is there is not looked at.
        toolkit::report_error("Unable to remove %s: %s\n", dos::shown_path(dir, settings.long_names).c_str(),
                              toolkit::dos_error_reason(err).c_str());
        ++run.counters.failures;
        return removal::kept;
    }
    if (err != dos::error::none) {
        // An entry made in the directory since it was found empty keeps it,
        // as a file the pattern leaves does: that is no failure. One that
        // cannot be read now has been reported and counted. The directory
        // looked at is the one held, never one found again by its name.
        switch (directory_is_empty(run, dir, own)) {
            case emptiness::not_empty:
            case emptiness::unreadable:
                return removal::kept;
            case emptiness::empty:
                break;
        }
        toolkit::report_error("Unable to remove %s: %s\n", dos::shown_path(dir, settings.long_names).c_str(),
                              toolkit::dos_error_reason(err).c_str());
        ++run.counters.failures;
        return removal::kept;
    }
    if (overwrite_failure != dos::error::none) {
        // Removed, but its clusters could not all be overwritten.
        toolkit::report_error("Error overwriting directory %s\n", dos::shown_path(dir, settings.long_names).c_str());
        ++run.counters.failures;
    }
    if (settings.dry_run)
        toolkit::paged_printf("Would remove directory %s\n", dos::shown_path(dir, settings.long_names).c_str());
    else if (listing_directories(settings) && settings.verify == verify_level::none)
        toolkit::paged_printf("Removed directory %s\n", dos::shown_path(dir, settings.long_names).c_str());
    ++run.counters.directories_removed;
    return removal::removed;
}

emptiness directory_is_empty(delete_run& run, const std::string& dir, const dos::listed_dir& own) {
    bool empty = false;
    const dos::error found = dos::listed_directory_is_empty(own, false, empty);
    if (found != dos::error::none) {
        toolkit::report_error("Unable to read directory %s: %s\n", dos::shown_path(dir, run.settings.long_names).c_str(),
                              toolkit::dos_error_reason(found).c_str());
        ++run.counters.failures;
        return emptiness::unreadable;
    }
    return empty ? emptiness::empty : emptiness::not_empty;
}

}  // namespace vrem
