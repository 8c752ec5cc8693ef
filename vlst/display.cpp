// The listing: which entries show, their fields and columns, the heading
// and total line of each directory, and the closing summary.
#include "vlst/display.h"

#include <cinttypes>

#include "dos/base/shown_text.h"
#include "dos/shown_paths.h"
#include "dos/base/ascii_case.h"
#include "toolkit/date_time.h"
#include "toolkit/pager.h"
#include "vlst/group_digits.h"
#include "vlst/long_names.h"

namespace vlst {

namespace {

// "%ld" of a count, grouped for the start of a text.
std::string grouped(std::int64_t value) {
    // For example, 1234567 gives "1,234,567", and a negative value keeps its "-" in front of the
    // grouped digits.
    std::string text = toolkit::format_text("%" PRId64, value);
    group_digits(text, number_place::start, text);
    return text;
}

// The name as listed: dotted, directories in upper case, files in lower case
// (the code page's letters with the ASCII ones).
std::string folded_name(const toolkit::dir_entry& entry) {
    const std::string name = toolkit::dotted_name(entry.name);
    // is_plain_directory alone picks the case, so in the listing directories and files differ only
    // by case.
    return toolkit::is_plain_directory(entry.attributes) ? dos::upper_ascii(name) : dos::lower_case_name(name);
}

}  // namespace

// The width starts at the 12-character name and adds each shown field. With names only, width is
// 12, fitting is 81/14 = 5 columns and the gap is 79/5 - 12 = 3. With /size, width is 23, and
// without /columns the layout falls back to 1 column. With /columns=4 it is capped at fitting,
// which is 81/25 = 3.
column_layout compute_layout(const listing_settings& s) {
    column_layout out;
    int width = 12;
    if (s.show_size) width += 11;
    if (s.show_allocated) width += 11;
    if (s.show_size && s.show_allocated) width += 1;
    if (s.show_date) width += 19;
    // The attribute flags take 3 + 2 + 4 + 4 characters, as format_entry writes them.
    if (s.show_attributes) width += 13;
    out.entry_width = width;
    const int fitting = 81 / (width + 2);
    if (s.long_names) {
        out.columns = 1;  // a long name follows each entry on its line
    } else if (s.columns_given) {
        out.columns = s.columns > fitting ? fitting : static_cast<int>(s.columns);
    } else {
        out.columns = width > 12 ? 1 : fitting;
    }
    if (out.columns < 1) out.columns = 1;  // the reader refuses values below 1
    // With a single column the gap is never printed, because each entry ends its row.
    out.column_gap = 79 / out.columns - width;
    return out;
}

disk_figures compute_disk_figures(const dos::disk_free& free) {
    disk_figures out;
    // The product is widened to 64 bits before the free and total figures are multiplied from it.
    // A cluster size of 0 makes allocation fall back to the size itself.
    out.cluster_size = static_cast<std::uint64_t>(free.bytes_per_sector) * free.sectors_per_cluster;
    out.free_bytes = free.free_clusters * out.cluster_size;
    out.total_bytes = free.total_clusters * out.cluster_size;
    return out;
}

// Rounds a size up to whole clusters. For example, size 1000 with 512-byte clusters is 1 cluster
// plus a remainder of 488, so 2 clusters or 1024 bytes. Sizes of 0 or less take nothing, and a
// cluster size of 0 returns the size unchanged.
std::int64_t allocation(std::int64_t size, std::uint64_t cluster_size) {
    if (size <= 0) return 0;
    if (cluster_size == 0) return size;
    const auto bytes = static_cast<std::uint64_t>(size);
    std::uint64_t clusters = bytes / cluster_size;
    if (bytes % cluster_size != 0) ++clusters;
    return static_cast<std::int64_t>(clusters * cluster_size);
}

std::int64_t entry_allocation(const toolkit::dir_entry& e, std::uint64_t cluster_size) {
    if (toolkit::is_plain_directory(e.attributes)) return 0;
    if (e.allocated_known) return static_cast<std::int64_t>(e.allocated);
    return allocation(static_cast<std::int64_t>(e.size), cluster_size);
}

// The filters run in order, and the first one that fails rejects the entry. When /directories,
// /system or /hidden selects, an entry must match at least one of them, so /directories with
// /system lists both directories and system files. Otherwise hidden entries are dropped.
bool entry_listed(const toolkit::dir_entry& e, const listing_settings& s) {
    if (e.unmatched) return false;
    const std::uint8_t a = e.attributes;
    if (s.dir_filter == attribute_filter::without && (a & dos::ATTR_DIRECTORY)) return false;
    if (s.archive_filter == attribute_filter::with && !(a & dos::ATTR_ARCHIVE)) return false;
    if (s.archive_filter == attribute_filter::without && (a & dos::ATTR_ARCHIVE)) return false;
    if (s.readonly_filter == attribute_filter::with && !(a & dos::ATTR_READ_ONLY)) return false;
    if (s.readonly_filter == attribute_filter::without && (a & dos::ATTR_READ_ONLY)) return false;
    if (s.dir_filter == attribute_filter::with || s.system_only || s.hidden_only) {
        const bool wanted = (s.dir_filter == attribute_filter::with && (a & dos::ATTR_DIRECTORY)) ||
                            (s.system_only && (a & dos::ATTR_SYSTEM)) || (s.hidden_only && (a & dos::ATTR_HIDDEN));
        if (!wanted) return false;
    } else if (a & dos::ATTR_HIDDEN) {
        return false;
    }
    if ((s.window.since_given || s.window.before_given) &&
        toolkit::outside_date_window(s.window, e.date, e.time))
        return false;
    return true;
}

void format_entry(const toolkit::dir_entry& e, const listing_settings& s, std::uint64_t cluster_size,
                  field_memo& memo, std::string& line) {
    const bool is_dir = toolkit::is_plain_directory(e.attributes);
    // The name as the terminal shows it, padded to 12 characters.
    line.clear();
    dos::append_shown(line, folded_name(e));
    // Padding counts the shown width, not bytes, so names whose shown text differs in length from
    // their bytes still line up.
    const std::size_t name_width = dos::shown_width(line);
    if (name_width < 12) line.append(12 - name_width, ' ');
    if (s.show_size) {
        if (is_dir) {
            line += "      <DIR>";
        } else {
            const auto size = static_cast<std::int64_t>(e.size);
            // memo lives in the listing state, so a value repeated from the previous entry, even
            // one in another directory, reuses its text. Because memo compares by value, a changed
            // value is always formatted again.
            if (!memo.has_size || memo.size != size) {
                memo.size_text = count_field(size);
                memo.size = size;
                memo.has_size = true;
            }
            line += memo.size_text;
        }
    }
    if (s.show_allocated) {
        if (is_dir) {
            // With /size the <DIR> mark already stands in the size column, so the separator and
            // the 11 field characters stay blank here.
            line += s.show_size ? "            " : "      <DIR>";
        } else {
            if (s.show_size) line += ' ';
            const std::int64_t taken = entry_allocation(e, cluster_size);
            if (!memo.has_allocated || memo.allocated != taken) {
                memo.allocated_text = count_field(taken);
                memo.allocated = taken;
                memo.has_allocated = true;
            }
            line += memo.allocated_text;
        }
    }
    if (s.show_date) {
        if (!memo.has_date || memo.date != e.date) {
            memo.date_text = toolkit::format_file_date(e.date);
            memo.date = e.date;
            memo.has_date = true;
        }
        if (!memo.has_time || memo.time != e.time) {
            memo.time_text = toolkit::format_file_time(e.time);
            memo.time = e.time;
            memo.has_time = true;
        }
        line += "  ";
        line += memo.date_text;
        line += ' ';
        line += memo.time_text;
    }
    if (s.show_attributes) {
        line += (e.attributes & dos::ATTR_ARCHIVE) ? "  A" : "   ";
        line += (e.attributes & dos::ATTR_READ_ONLY) ? " R" : "  ";
        line += (e.attributes & dos::ATTR_HIDDEN) ? " Hid" : "    ";
        line += (e.attributes & dos::ATTR_SYSTEM) ? " Sys" : "    ";
    }
    // compute_layout forces one column when long names are on, so the long name always ends its
    // row.
    if (s.long_names && !e.long_name.empty()) {
        line += "  ";
        line += shown_long_name(e.long_name);
    }
}

listing_state prepare_display(const listing_settings& settings, const dos::disk_free& free) {
    listing_state state;
    state.settings = settings;
    state.disk = compute_disk_figures(free);
    state.layout = compute_layout(settings);
    return state;
}

void print_heading(listing_state& state, const std::string& path) {
    const listing_settings& settings = state.settings;
    // Each printed heading counts one directory for the grand total.
    ++state.totals.dirs_listed;
    // The blank line separates this heading from the previous directory's total line.
    if (settings.show_foot) toolkit::paged_print("\n");
    if (settings.show_heading)
        toolkit::paged_print("Directory " + dos::shown_path(path, settings.long_names) + "\n\n");
}

void list_directory(listing_state& state, const toolkit::dir_list& entries, bool recursive,
                    const std::string& path) {
    const listing_settings& settings = state.settings;
    const column_layout& layout = state.layout;
    run_totals& run = state.totals;
    if (entries.empty()) {
        // An empty directory reached by name still gets its heading and "File not found." and is
        // counted. One reached through recursion prints nothing and is not counted.
        if (!recursive) {
            print_heading(state, path);
            toolkit::paged_print("    File not found.\n\n");
        }
        return;
    }
    std::int64_t count = 0;
    std::int64_t bytes = 0;
    std::int64_t allocated = 0;
    bool first = true;
    int column = 0;
    const bool show_entries = !settings.grand_total_only && !settings.totals_only;
    const std::string gap(layout.column_gap > 0 ? static_cast<std::size_t>(layout.column_gap) : 0, ' ');
    std::string line;  // each entry's line, its room reused

    for (const toolkit::dir_entry& e : entries) {
        if (!entry_listed(e, settings)) continue;
        // The heading waits for the first entry that passes the filters, so a directory whose
        // entries are all filtered out prints nothing and is not counted. With /grandtotal the
        // directory is counted without a heading.
        if (first) {
            first = false;
            if (settings.grand_total_only)
                ++run.dirs_listed;
            else
                print_heading(state, path);
        }
        // This is computed even when /total or /grandtotal hides the entries, because the totals
        // still need it.
        const std::int64_t taken = entry_allocation(e, state.disk.cluster_size);
        if (show_entries) {
            format_entry(e, settings, state.disk.cluster_size, state.memo, line);
            toolkit::paged_print(line);
            // For example, with 5 columns, entries 1 to 4 are each followed by the gap, and the
            // fifth by a newline, after which the count restarts.
            if (++column >= layout.columns) {
                toolkit::paged_print("\n");
                column = 0;
            } else if (!gap.empty()) {
                toolkit::paged_print(gap);
            }
        }
        ++count;
        bytes += static_cast<std::int64_t>(e.size);
        allocated += taken;
    }

    if (column != 0) toolkit::paged_print("\n");
    // /total keeps this line, while /grandtotal drops it in favour of the summary.
    if (count > 0 && settings.show_foot && !settings.grand_total_only) {
        toolkit::paged_print("\n");
        toolkit::paged_print(toolkit::format_text("Total of %" PRId64 " files, %s bytes, %s allocated.\n",
                                                  count, grouped(bytes).c_str(),
                                                  grouped(allocated).c_str()));
    }
    run.files_listed += count;
    run.bytes_listed += bytes;
    run.allocated_listed += allocated;
}

void print_summary(const listing_state& state) {
    const listing_settings& settings = state.settings;
    const run_totals& run = state.totals;
    // A single listed directory has already shown its own total, so the grand total needs more
    // than one directory unless /grandtotal forces it.
    if ((run.dirs_listed > 1 && settings.show_foot) || settings.grand_total_only) {
        toolkit::paged_print(toolkit::format_text(
            "\nGrand total of %" PRId64 " directories, %" PRId64 " files, %s bytes, %s allocated\n",
            run.dirs_listed, run.files_listed, grouped(run.bytes_listed).c_str(),
            grouped(run.allocated_listed).c_str()));
    }
    // dirs_listed stays 0 only when no heading was printed and no /grandtotal count was made. An
    // empty directory given by name prints a heading, so it never reaches this message.
    if (run.dirs_listed == 0) toolkit::paged_print("\n    No files found.\n\n");
    if (settings.show_foot || settings.grand_total_only) {
        // Each number is grouped at the start of its own text before printing; for example,
        // 1457664 gives "1,457,664 bytes free out of ".
        std::string text = toolkit::format_text("%" PRIu64 " bytes free out of ", state.disk.free_bytes);
        group_digits(text, number_place::start, text);
        toolkit::paged_print(text);
        text = toolkit::format_text("%" PRIu64 " bytes total.\n", state.disk.total_bytes);
        group_digits(text, number_place::start, text);
        toolkit::paged_print(text);
    }
}

}  // namespace vlst
