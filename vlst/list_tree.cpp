// Depth-first walk: each directory is shown before its subdirectories.
#include "vlst/list_tree.h"

#include "toolkit/messages.h"

namespace vlst {

namespace {

class listing_visitor : public toolkit::walk_visitor {
public:
    listing_visitor(bool recursive, display_routine display) : recursive_(recursive), display_(display) {}

    toolkit::walk_step enter(const std::string& dir, const toolkit::dir_list& entries) override {
        display_(entries, recursive_, dir);
        return toolkit::walk_step::descend;
    }
    void leave(const std::string&, const toolkit::dir_list&) override {}
    void failed(const toolkit::walk_error& error) override {
        toolkit::report_error("Unable to read directory %s: %s\n", error.dir.c_str(),
                              error.reason().c_str());
        ++failures_;
    }
    long failures() const { return failures_; }

private:
    bool recursive_;
    display_routine display_;
    long failures_ = 0;
};

}  // namespace

long list_tree(const toolkit::file_spec& spec, unsigned attr_mask, int sort_order, display_routine display) {
    listing_visitor visitor(spec.recursive, display);
    (void)toolkit::walk_tree(toolkit::walk_request{spec, attr_mask, sort_order}, visitor);
    return visitor.failures();
}

}  // namespace vlst
