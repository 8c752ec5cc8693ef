// The directory walk: depth first, each directory read once, visited before
// and after its subdirectories; a directory already on the path from the top
// is never entered again, so a volume whose directories point back at
// themselves cannot make the walk go on for ever.
#include "toolkit/walk.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "dos/dos.h"
#include "dos/base/ascii_case.h"

namespace toolkit {

namespace {

// The identity of the directories from the drive's root down to the one
// being read, looked up in constant time however deep the walk goes.
struct walk_path {
    struct hash {
        std::size_t operator()(const dir_identity& id) const {
            return std::hash<std::uint64_t>()(id.node * 0x9E3779B97F4A7C15ull ^ id.device);
        }
    };
    std::unordered_set<dir_identity, hash> ancestors;
    bool holds(const dir_identity& id) const { return ancestors.count(id) != 0; }
};

struct walk_context {
    const walk_request& request;
    walk_visitor& visitor;
    name_pattern pattern;
    walk_path path;
    scan_options options;
    // The path of the directory being visited: one buffer for the whole
    // walk, a name added on the way down and taken off on the way up, so
    // that a deep tree costs its depth, not its depth squared.
    std::string dir;
    // The file system of the top directory walked (its device).
    std::uint64_t top_device = 0;
};

run_step walk_directory_scan(walk_context& c, dir_scan& scan, const walk_origin& origin);

// Adds entry's name to the path in c.dir: its DOS name in upper case (or,
// with long paths, its long name).
void append_name(walk_context& c, const dir_entry& entry) {
    if (c.dir.empty() || c.dir.back() != '\\') c.dir += '\\';
    if (c.request.long_paths) {
        c.dir += long_name_text(entry);
        return;
    }
    for (const char ch : entry.name) c.dir += dos::upper_ascii(ch);
}

// Reads the subdirectory origin gives (its path in c.dir) and walks it, or
// reports why it cannot be.
run_step walk_subdirectory(walk_context& c, const walk_origin& origin) {
    const dir_identity id = identity_of(origin.entry->ref);
    if (c.path.holds(id)) {
        c.visitor.failed(walk_error{walk_fault::loop, dos::error::read_fault, c.dir});
        return run_step::go_on();
    }
    if (c.request.one_file_system && origin.entry->ref.device != c.top_device) {
        c.visitor.failed(walk_error{walk_fault::other_file_system, dos::error::none, c.dir});
        return run_step::go_on();
    }
    // Entered from its parent's listing, never by its path: a name on the
    // drive is never path syntax, and a directory swapped for a link or
    // another one since the parent was read is refused, not followed.
    dir_scan scan;
    const dos::error r =
        get_subdir(*origin.parent, *origin.entry, c.dir, c.request.attr_mask, c.request.order, c.pattern, scan,
                   c.options);
    if (scan_ran_out_of_memory(r)) return run_step::end_with(1);
    if (r != dos::error::none) {
        c.visitor.failed(walk_error{walk_fault::unreadable, r, c.dir});
        return run_step::go_on();
    }
    c.path.ancestors.insert(id);
    const run_step step = walk_directory_scan(c, scan, origin);
    c.path.ancestors.erase(id);
    return step;
}

// The path of the name the file-spec typed, in directory dir.
std::string typed_name_path(const walk_context& c, const std::string& dir) {
    if (!c.request.long_paths) return join_entry_path(dir, undotted_name(c.pattern.text()));
    return dir + (!dir.empty() && dir.back() == '\\' ? "" : "\\") + c.pattern.long_form.text();
}

run_step walk_directory_scan(walk_context& c, dir_scan& scan, const walk_origin& origin) {
    // The typed name is one that more than one entry of this directory
    // answers to: said, and none of them is taken.
    if (scan.ambiguous)
        c.visitor.failed(walk_error{walk_fault::unreadable, dos::error::ambiguous_name, typed_name_path(c, c.dir)});
    const walk_step step = c.visitor.enter(c.dir, scan.entries);
    if (c.request.spec.recursive && step == walk_step::descend) {
        const std::size_t length = c.dir.size();
        for (const dir_entry& e : scan.entries) {
            if (!is_plain_directory(e.attributes)) continue;
            append_name(c, e);
            if (const run_step below = walk_subdirectory(c, walk_origin{&scan, &e}); below.ends_run()) return below;
            c.dir.resize(length);
        }
    }
    c.visitor.leave(c.dir, scan, origin);
    return run_step::go_on();
}

}  // namespace

std::string walk_error::reason() const {
    if (fault == walk_fault::loop) return "directory contains itself";
    if (fault == walk_fault::other_file_system) return "on another file system";
    return dos_error_reason(dos_code);
}

run_step walk_tree(const walk_request& request, walk_visitor& visitor, std::string& top) {
    walk_context c{request, visitor, request.spec.pattern, {}, {}, {}};
    // Directories the pattern does not name are needed for a descent only.
    c.options.keep_directories = request.spec.recursive || !request.leave_unnamed_directories;
    c.options.long_names = request.long_names;
    c.options.look_later = request.look_later;
    // The directories from the drive's root down to the top are on the
    // way down too: none of them is entered again.
    std::vector<dos::entry_ref> ancestry;
    dos::directory_ancestry(request.spec.directory, ancestry);
    for (const dos::entry_ref& a : ancestry) c.path.ancestors.insert(dir_identity{a.device, a.node});
    top = request.long_paths ? dos::directory_path(request.spec.directory, true) : request.spec.dir_path;
    dir_scan scan;
    dos::error r =
        get_dir(request.spec.directory, top, request.attr_mask, request.order, c.pattern, scan, c.options);
    if (scan_ran_out_of_memory(r)) return run_step::end_with(1);
    if (r == dos::error::none && !request.spec.recursive && (scan.named_dirs > 1 || scan.ambiguous)) {
        // The name designates more than one entry: none is taken.
        visitor.failed(walk_error{walk_fault::unreadable, dos::error::ambiguous_name, typed_name_path(c, top)});
        return run_step::go_on();
    }
    if (r == dos::error::none && !request.spec.recursive && scan.named_dir) {
        // The file-spec named one directory: walk what is inside it, entered
        // as the entry the listing showed.
        const dir_entry& named = scan.entries[*scan.named_dir];
        const std::string inside = join_entry_path(top, named, request.long_paths);
        if (request.debug == debug_report::path) return report_path_reading(inside, false, "*.*", request.long_paths);
        if (c.path.holds(identity_of(named.ref))) {
            top = inside;
            visitor.failed(walk_error{walk_fault::loop, dos::error::read_fault, inside});
            return run_step::go_on();
        }
        dir_scan parent = std::move(scan);
        c.pattern = compile_name_pattern("*.*");
        top = inside;
        r = get_subdir(parent, named, top, request.attr_mask, request.order, c.pattern, scan, c.options);
        if (scan_ran_out_of_memory(r)) return run_step::end_with(1);
        if (r == dos::error::none) c.path.ancestors.insert(identity_of(named.ref));
    }
    if (r != dos::error::none) {
        visitor.failed(walk_error{walk_fault::unreadable, r, top});
        return run_step::go_on();
    }
    c.dir = top;
    std::vector<dos::entry_ref> walked;
    dos::directory_ancestry(scan.directory, walked);
    if (!walked.empty()) c.top_device = walked.back().device;
    return walk_directory_scan(c, scan, walk_origin{});
}

}  // namespace toolkit
