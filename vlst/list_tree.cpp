// Depth-first walk: each directory is shown before its subdirectories.
#include "vlst/list_tree.h"

#include "dos/shown_paths.h"
#include "toolkit/messages.h"

namespace vlst {

namespace {

// Receives the walk's callbacks: it lists each directory the walk enters, remembers the top-level
// directory's scan, and counts the directories that could not be read.
class listing_visitor : public toolkit::walk_visitor {
public:
    listing_visitor(bool recursive, listing_state& state) : recursive_(recursive), state_(state) {}

    toolkit::walk_step enter(const std::string& dir, const toolkit::dir_list& entries) override {
        list_directory(state_, entries, recursive_, dir);
        // The visitor never prunes the walk; how deep the walk goes is left to walk_tree, which
        // receives the spec.
        return toolkit::walk_step::descend;
    }
    void leave(const std::string&, const toolkit::dir_scan& scan, const toolkit::walk_origin& origin) override {
        // Only the directory with no parent origin is the top of the walk, so only its scan is
        // kept for the caller.
        if (origin.parent == nullptr) top_ = scan.directory;
    }
    // An unreadable directory is reported and counted instead of listed.
    void failed(const toolkit::walk_error& error) override {
        toolkit::report_error("Unable to read directory %s: %s\n",
                              dos::shown_path(error.dir, state_.settings.long_names).c_str(),
                              error.reason().c_str());
        ++failures_;
    }
    long failures() const { return failures_; }
    const dos::listed_dir& top() const { return top_; }

private:
    dos::listed_dir top_;
    bool recursive_;
    listing_state& state_;
    long failures_ = 0;
};

}  // namespace

toolkit::run_step list_tree(const toolkit::file_spec& spec, unsigned attr_mask, listing_state& state,
                            listed_tree& out) {
    listing_visitor visitor(spec.recursive, state);
    // With long names the headings say them too.
    const toolkit::walk_request request{.spec = spec,
                                        .attr_mask = attr_mask,
                                        .order = state.settings.order,
                                        .debug = state.settings.debug,
                                        .long_paths = state.settings.long_names,
                                        .long_names = state.settings.long_names};
    const toolkit::run_step step = toolkit::walk_tree(request, visitor, out.top);
    // Both results are read from the visitor after walk_tree returns, whatever step it returned.
    out.top_directory = visitor.top();
    out.unreadable = visitor.failures();
    return step;
}

}  // namespace vlst
