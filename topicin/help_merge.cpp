#include "topicin/help_merge.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "dos/base/ascii_case.h"
#include "dos/dos.h"
#include "dos/base/shown_text.h"
#include "dos/shown_paths.h"
#include "topicin/options.h"
#include "topicin/text_file.h"
#include "topicin/text_helpers.h"

namespace topicin {

namespace {

std::string help_file(const settings_record& settings, const std::string& ext) {
    return settings.help_dir + HELP_BASE + ext;
}

// The new topics in the order merge_topics places them, and the one it
// places next (pending); none is pending after the last.
struct pending_topics {
    explicit pending_topics(const std::vector<help_topic>& sorted) : topics(sorted) {}

    const std::vector<help_topic>& topics;
    std::size_t index = 0;
    std::string key;  // of the pending topic

    bool any() const { return index < topics.size(); }
    const help_topic& topic() const { return topics[index]; }
};

// Makes the next topic in sorted order pending and announces it.
void next_pending_topic(const settings_record& settings, pending_topics& pending, bool first = false) {
    if (!first) ++pending.index;
    if (!pending.any()) return;
    say(settings, "Installing new topic: " + dos::shown(pending.topic().topic_name));
    pending.key = topic_key(pending.topic());
}

// Opens the text file name to read it. A name that designates no file
// (nothing there, or a directory) is refused as not found; any other failure
// (a file or directory that cannot be read, a read fault) is not absence and
// ends the run as the failed operation it is.
[[nodiscard]] run_end open_to_read(const settings_record& settings, line_reader& in, const std::string& name) {
    const dos::error rc = in.open(name);
    if (rc == dos::error::none) return std::nullopt;
    bool absent = rc == dos::error::file_not_found || rc == dos::error::path_not_found ||
                  rc == dos::error::invalid_drive || rc == dos::error::no_current_directory;
    if (rc == dos::error::access_denied) {
        unsigned attributes = 0;
        absent = dos::get_file_attributes(name, attributes) == dos::error::none &&
                 (attributes & (dos::ATTR_DIRECTORY | dos::ATTR_VOLUME)) != 0;
    }
    if (absent) return fail(settings, 1, "File not found: " + dos::shown_path(name));
    return runtime_error(rc, "opening " + dos::shown_path(name));
}

// Adds line to DOSHELP.TMP.
[[nodiscard]] run_end write_line(install_run& run, const std::string& line) {
    if (const dos::error rc = run.files.new_help.write_line(line); rc != dos::error::none)
        return runtime_error(rc, "writing " + dos::shown_path(help_file(run.settings, TMP_EXT)));
    return std::nullopt;
}

[[nodiscard]] run_end write_topic(install_run& run, const help_topic& topic) {
    for (const std::string& line : topic_lines(topic)) {
        if (const run_end written = write_line(run, line)) return written;
    }
    return std::nullopt;
}

// Reads the next line of DOSHELP.HLP into line; got is false at its end.
[[nodiscard]] run_end next_old_line(install_run& run, std::string& line, bool& got) {
    help_files& files = run.files;
    const dos::result<bool> read = files.old_help.next(line);
    got = read.ok() && read.value();
    if (!read.ok()) return runtime_error(read.code(), "reading " + dos::shown_path(help_file(run.settings, HLP_EXT)));
    if (got) {
        ++files.old_line_number;
        if (const std::string warning = cut_line_warning(help_file(run.settings, HLP_EXT), files.old_line_number,
                                                         files.old_help.last_length());
            !warning.empty())
            write_err(warning);
    }
    return std::nullopt;
}

// Shows the old topic line and asks whether the new topic replaces it;
// returns the answer upper-cased. Only "N" keeps the old topic.
char ask_overwrite(const settings_record& settings, const std::string& old_line, const help_topic& topic) {
    if (!settings.warn_overwrite) return 'Y';
    write_err("\a");
    write_err("Warning: " + dos::shown(topic.topic_name) + " already exists in DOS help file\n");
    write_err(">" + dos::shown(old_line) + "\n");
    write_err("Overwrite (Y/N)? ");
    // One answer line: its first character counts, the rest is discarded.
    // At the end of input the question counts as answered "no": a batch run
    // never replaces a topic by accident.
    const int first = dos::read_answer_line();
    if (first == dos::KEY_END_OF_INPUT) return 'N';
    if (first == '\n') return '\r';
    return dos::upper_ascii(std::string(1, static_cast<char>(first)))[0];
}

// Where a copy of DOSHELP.HLP fits on its drive: beside the earlier backup,
// only in its place, or not even there. A file that cannot be looked at, or
// free space that cannot be read, ends the run as the failed operation it is.
enum class room { beside_backup, without_backup, none };

// The size of file; nothing when there is no such file.
dos::result<std::optional<std::uint64_t>> size_of(const std::string& file) {
    dos::find_record found;
    const dos::error rc = dos::find_first(file, dos::ATTR_HIDDEN | dos::ATTR_SYSTEM, found);
    if (rc == dos::error::file_not_found || rc == dos::error::no_more_files) return std::optional<std::uint64_t>{};
    if (rc != dos::error::none) return rc;
    return std::optional<std::uint64_t>{found.size};
}

// Where a copy of file fits, beside or in place of backup, into where.
[[nodiscard]] run_end room_for_copy(const settings_record& settings, const std::string& file,
                                    const std::string& backup, room& where) {
    where = room::beside_backup;
    const dos::result<std::optional<std::uint64_t>> size = size_of(file);
    if (!size.ok()) return runtime_error(size.code(), "looking for " + dos::shown_path(file));
    if (!size.value()) return std::nullopt;  // the copy reports it
    dos::disk_free free;
    const std::string dir = settings.help_dir + ".";
    const dos::result<dos::listed_dir> held = dos::open_directory(dir);
    dos::error rc = held.code();
    if (rc == dos::error::none) rc = dos::get_disk_free_space(held.value(), free);
    if (rc != dos::error::none) {
        std::string place = settings.help_dir;
        if (place.empty() && dos::get_current_directory(place) != dos::error::none) place = ".";
        return runtime_error(rc, "reading the free space of " + dos::shown_path(place));
    }
    const std::uint64_t cluster = std::uint64_t{free.sectors_per_cluster} * free.bytes_per_sector;
    if (cluster == 0) return std::nullopt;
    const auto clusters = [cluster](std::uint64_t bytes) { return (bytes + cluster - 1) / cluster; };
    // A cluster more, where the directory may grow for the new entry.
    const std::uint64_t needed = clusters(*size.value()) + 1;
    if (free.free_clusters >= needed) return std::nullopt;
    const dos::result<std::optional<std::uint64_t>> earlier = size_of(backup);
    if (!earlier.ok()) return runtime_error(earlier.code(), "looking for " + dos::shown_path(backup));
    where = earlier.value() && free.free_clusters + clusters(*earlier.value()) >= needed ? room::without_backup
                                                                                        : room::none;
    return std::nullopt;
}

}  // namespace

std::string line_key(const std::string& line) {
    if (!line.empty() && line[0] == ' ') return "";
    return dos::upper_ascii(trim(line.substr(0, NAME_COLUMNS))).substr(0, MAX_NAME);
}

std::string topic_key(const help_topic& topic) {
    return dos::upper_ascii(topic.topic_name);
}

void sort_topics(std::vector<help_topic>& topics) {
    std::stable_sort(topics.begin(), topics.end(), [](const help_topic& a, const help_topic& b) {
        return topic_key(a) < topic_key(b);  // byte order, unsigned
    });
}

std::vector<std::string> topic_lines(const help_topic& topic) {
    std::vector<std::string> lines;
    std::string text = topic.topic_text;
    std::string line = pad_right(topic.topic_name, NAME_COLUMNS);
    // Cuts the next piece of at most WRAP_WIDTH characters off text.
    auto next_piece = [&text]() {
        const auto at = text.find_last_of(" -", WRAP_WIDTH - 1);
        const std::size_t length = at == std::string::npos ? WRAP_WIDTH : at + 1;
        std::string piece = text.substr(0, length);
        text.erase(0, length);
        return piece;
    };
    if (text.size() <= WRAP_WIDTH) {
        lines.push_back(line + text);
        return lines;
    }
    lines.push_back(line + next_piece());
    const std::string indent(NAME_COLUMNS, ' ');
    while (text.size() > WRAP_WIDTH) lines.push_back(indent + next_piece());
    if (!text.empty()) lines.push_back(indent + text);
    return lines;
}

std::string name_line_warning(const std::string& file, std::size_t line_number, const std::string& line) {
    if (line.size() <= MAX_NAME) return "";
    if (line.find_first_not_of(' ', MAX_NAME) == std::string::npos) return "";
    return "Warning: " + dos::shown_path(file) + " line " + std::to_string(line_number) +
           ": text after the topic name is ignored (\"" + dos::shown(line) + "\" is the topic \"" +
           dos::shown(line.substr(0, MAX_NAME)) + "\")\n" +
           "         A topic name has at most 8 characters; its text goes on the lines below it.\n";
}

std::string cut_line_warning(const std::string& file, std::size_t line_number, std::size_t length) {
    if (length <= MAX_LINE) return "";
    return "Warning: " + dos::shown_path(file) + " line " + std::to_string(line_number) + ": text after character " +
           std::to_string(MAX_LINE) + " is ignored (the line has " + std::to_string(length) + ")\n" +
           "         A line of a help file has at most " + std::to_string(MAX_LINE) + " characters.\n";
}

std::size_t new_topic_count(const install_run& run) { return run.new_topics.size(); }

run_end read_new_topics(install_run& run) {
    const settings_record& set = run.settings;
    std::vector<help_topic>& topics = run.new_topics;
    topics.clear();

    line_reader in;
    if (const run_end opened = open_to_read(set, in, set.new_help_name)) return opened;
    std::size_t line_number = 0;
    // Reads the next line of the new help file into line; got is false at
    // its end.
    auto next = [&in, &set, &line_number](std::string& line, bool& got) -> run_end {
        ++line_number;
        const dos::result<bool> read = in.next(line);
        got = read.ok() && read.value();
        if (!read.ok()) return runtime_error(read.code(), "reading " + dos::shown_path(set.new_help_name));
        if (const std::string warning = cut_line_warning(set.new_help_name, line_number, in.last_length());
            got && !warning.empty())
            write_err(warning);
        return std::nullopt;
    };

    std::string line;
    bool got = false;
    for (;;) {
        if (const run_end read = next(line, got)) return read;
        if (!got) break;
        if (line.empty() || line[0] == '@') continue;
        if (topics.size() == MAX_TOPICS)
            return fail(set, 1, "Too many help entries in file (Max=" + int_to_text(MAX_TOPICS) + ")");
        help_topic topic;
        topic.topic_name = line.substr(0, MAX_NAME);
        if (const std::string warning = name_line_warning(set.new_help_name, line_number, line);
            !warning.empty())
            write_err(warning);
        // The text runs to the next empty line or the end of the file.
        for (;;) {
            if (const run_end read = next(line, got)) return read;
            if (!got || line.empty()) break;
            const std::string part = trim(line);
            if (!topic.topic_text.empty()) topic.topic_text += ' ';
            if (part.size() + topic.topic_text.size() > MAX_TEXT)
                return fail(set, 1, "Help text for " + dos::shown(topic.topic_name) + " is too long (>255).");
            topic.topic_text += part;
        }
        topics.push_back(std::move(topic));
    }
    if (const dos::error rc = in.close(); rc != dos::error::none)
        return runtime_error(rc, "closing " + dos::shown_path(set.new_help_name));

    if (set.upper_names) {
        for (help_topic& topic : topics) topic.topic_name = dos::upper_ascii(topic.topic_name);
    }
    if (topics.empty()) return fail(set, 1, "No help entries!");
    sort_topics(topics);
    return std::nullopt;
}

run_end open_help_files(install_run& run) {
    help_files& files = run.files;
    const std::string hlp = help_file(run.settings, HLP_EXT);
    const std::string tmp = help_file(run.settings, TMP_EXT);
    if (const run_end opened = open_to_read(run.settings, files.old_help, hlp)) return opened;
    if (files.new_help.create(tmp) != dos::error::none)
        return fail(run.settings, 1, "Could not open " + dos::shown_path(tmp));
    files.new_help_file.emplace(tmp);
    return std::nullopt;
}

run_end merge_topics(install_run& run) {
    const settings_record& settings = run.settings;
    help_files& files = run.files;
    pending_topics pending(run.new_topics);
    files.old_line_number = 0;
    next_pending_topic(settings, pending, true);

    std::string line;
    bool have = false;
    if (const run_end read = next_old_line(run, line, have)) return read;
    while (have) {
        const std::string key = line_key(line);
        while (pending.any() && pending.key < key) {
            if (const run_end written = write_topic(run, pending.topic())) return written;
            next_pending_topic(settings, pending);
        }
        if (pending.any() && pending.key == key) {
            const help_topic& topic = pending.topic();
            if (ask_overwrite(settings, line, topic) == 'N') {
                write_out("NOT Adding " + dos::shown(pending.key) + " to " + HELP_BASE + HLP_EXT + "\n");
                if (const run_end written = write_line(run, line)) return written;
                if (const run_end read = next_old_line(run, line, have)) return read;
            } else {
                if (const run_end written = write_topic(run, topic)) return written;
                // The old topic's continuation lines are dropped with it.
                do {
                    if (const run_end read = next_old_line(run, line, have)) return read;
                } while (have && !line.empty() && line[0] == ' ');
            }
            if (settings.warn_overwrite) write_out("\n");
            next_pending_topic(settings, pending);
            continue;
        }
        if (const run_end written = write_line(run, line)) return written;
        if (const run_end read = next_old_line(run, line, have)) return read;
    }
    if (const dos::error rc = files.old_help.close(); rc != dos::error::none)
        return runtime_error(rc, "closing " + dos::shown_path(help_file(settings, HLP_EXT)));
    // Topics that sort after every old one go at the end, in order.
    for (; pending.any(); ++pending.index) {
        if (const run_end written = write_topic(run, pending.topic())) return written;
    }
    return std::nullopt;
}

run_end replace_help_file(install_run& run) {
    const settings_record& settings = run.settings;
    help_files& files = run.files;
    const std::string hlp = help_file(settings, HLP_EXT);
    const std::string tmp = help_file(settings, TMP_EXT);
    // The new text is complete and on the disk before anything else changes.
    if (const dos::error rc = files.new_help.finish(); rc != dos::error::none)
        return runtime_error(rc, "writing " + dos::shown_path(tmp));
    if (settings.make_backup) {
        // The backup is a complete copy of the old text, on the disk under a
        // working name before one rename makes it DOSHELP.BAK: an earlier
        // backup is never replaced by a partial one.
        const std::string bak = help_file(settings, BAK_EXT);
        const std::string partial = help_file(settings, PARTIAL_BAK_EXT);
        files.backup_file.emplace(partial);
        room where = room::beside_backup;
        if (const run_end measured = room_for_copy(settings, hlp, bak, where)) return measured;
        if (where == room::without_backup) {
            // The earlier backup makes room when the copy fits only in its
            // place: it becomes the working file the copy is written to
            // (never a partial DOSHELP.BAK). A run then needs room for the
            // new text and one copy of the old, and so does a run after one
            // that was cut short. When the copy fits beside it, or not even
            // in its place, it stays until the copy is complete.
            if (const dos::error rc = dos::rename_file(bak, partial); rc != dos::error::none)
                return runtime_error(rc, "renaming " + dos::shown_path(bak) + " to " + dos::shown_path(partial));
        }
        std::string what;
        if (const dos::error rc = copy_file(hlp, partial, what); rc != dos::error::none) return runtime_error(rc, what);
        if (const dos::error rc = dos::rename_file(partial, bak); rc != dos::error::none)
            return runtime_error(rc, "renaming " + dos::shown_path(partial) + " to " + dos::shown_path(bak));
        files.backup_file->keep();
    }
    // One rename replaces the old file, so there is always a whole
    // DOSHELP.HLP: the old text until this moment, the new one after it.
    if (const dos::error rc = dos::rename_file(tmp, hlp); rc != dos::error::none)
        return runtime_error(rc, "renaming " + dos::shown_path(tmp) + " to " + dos::shown_path(hlp));
    files.new_help_file->keep();
    return std::nullopt;
}

}  // namespace topicin
