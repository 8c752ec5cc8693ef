#include "dos/drive_table.h"
#include "dos/fat/image_drive.h"
#include "dos/host/host_drive.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos/base/short_names.h"
#include "dos/base/shown_text.h"
#include "dos/console/signals.h"
#include "dos/temporary_files.h"

namespace dos {
namespace {

struct drive_slot {
    std::unique_ptr<drive> body;
    drive_path current;
    volume_placement placement;  // an image drive's: where its volume lies
};

// The directory part of the last path from a root that was resolved (its
// text up to and including the last separator, drive letter as written) and
// what it resolved to. A walk names the files of one directory one after
// another, so that part is split once per directory rather than per file.
struct last_directory {
    std::string text;
    resolved_path where;
    bool valid = false;
};

// The run's drive table: like DOS's own, one per process, set up at start-up
// and released at the end; every service reads it.
struct drive_table {
    std::array<drive_slot, DRIVE_COUNT> slots;
    int current_index = 2;
    shell_directory start;
    last_directory last_resolved;
};

drive_table& table() {
    static drive_table state;
    return state;
}

// Parses DOSDRIVE_<L>_PARTITION; -1 when it is not a partition number
// (1 to 99999: whether that partition exists is for the image to say).
int partition_setting(char letter) {
    const std::string name = std::string("DOSDRIVE_") + letter + "_PARTITION";
    const char* value = std::getenv(name.c_str());
    if (value == nullptr || *value == '\0') return 0;
    int number = 0;
    for (const char* c = value; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9' || c - value >= 5) return -1;
        number = number * 10 + (*c - '0');
    }
    return number >= 1 ? number : -1;
}

}  // namespace

bool place_of_host_path(const std::string& host_path, int& drive_index, drive_path& parts) {
    drive_index = -1;
    std::size_t best_length = 0;
    for (int i = 0; i < DRIVE_COUNT; ++i) {
        drive* d = table().slots[i].body.get();
        host_tree* tree = d == nullptr ? nullptr : d->host();
        if (tree == nullptr) continue;
        drive_path here;
        if (!tree->dos_path_of(host_path, here)) continue;
        if (drive_index < 0 || tree->root().size() > best_length) {
            drive_index = i;
            best_length = tree->root().size();
            parts = std::move(here);
        }
    }
    return drive_index >= 0;
}

namespace {

// Places the start-up current drive and directory where the host working
// directory lies. When no drive holds it, or it cannot be determined, the
// run has no current drive: nothing falls back to a root.
void find_shell_directory() {
    shell_directory& place = table().start;
    place = shell_directory{};
    table().current_index = -1;
    char* cwd = ::getcwd(nullptr, 0);
    if (cwd == nullptr) {
        place.known = false;
        place.why = errno == ENOENT         ? "it has been removed"
                    : errno == ENAMETOOLONG ? "its path is too long"
                                            : std::strerror(errno);
        return;
    }
    std::string here;
    char* real = ::realpath(cwd, nullptr);
    const int real_error = errno;
    if (real != nullptr) here = real;
    place.host_path = real ? real : cwd;
    std::free(real);
    std::free(cwd);
    if (here.empty()) {
        place.known = false;
        place.host_path.clear();
        place.why = real_error == ENAMETOOLONG ? "its path is too long" : std::strerror(real_error);
        return;
    }
    int best = -1;
    drive_path best_path;
    if (!place_of_host_path(here, best, best_path)) {
        place.known = false;
        return;
    }
    table().current_index = best;
    table().slots[best].current = best_path;
}

}  // namespace

drive* drive_at(int index) {
    if (index < 0 || index >= DRIVE_COUNT) return nullptr;
    return table().slots[index].body.get();
}

int current_drive_index() { return table().current_index; }

const shell_directory& shell_directory_at_start() { return table().start; }

void set_current_drive_index(int index) {
    if (drive_at(index) != nullptr || (index == -1 && !table().start.known)) table().current_index = index;
}

drive_path& current_dir_of(int index) { return table().slots[index].current; }

const volume_placement* placement_of(int index) {
    if (drive_at(index) == nullptr) return nullptr;
    return &table().slots[index].placement;
}

void release_drives() {
    remove_temporary_files();
    table().last_resolved = last_directory{};
    for (auto& slot : table().slots) {
        slot.body.reset();
        slot.current.clear();
        slot.placement = volume_placement{};
    }
}

int load_drive_table(change_policy changes) {
    release_drives();
    int faults = 0;
    for (int i = 0; i < DRIVE_COUNT; ++i) {
        const char letter = static_cast<char>('A' + i);
        const std::string variable = std::string("DOSDRIVE_") + letter;
        const char* value = std::getenv(variable.c_str());
        std::string target;
        if (value != nullptr) {
            target = value;
        } else if (letter == 'C') {
            target = "/";  // every host path reachable with no set-up at all
        } else {
            continue;
        }
        if (target.empty()) {
            std::fprintf(stderr, "%s is empty: set it to a directory, a disk image or a device.\n", variable.c_str());
            ++faults;
            continue;
        }
        struct stat st {};
        if (::stat(target.c_str(), &st) != 0) {
            std::fprintf(stderr, "%s=%s: %s.\n", variable.c_str(), shown(target, text_source::host).c_str(),
                         std::strerror(errno));
            ++faults;
            continue;
        }
        std::string why;
        if (S_ISDIR(st.st_mode)) {
            table().slots[i].body = make_host_drive(target, why, changes);
        } else if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) {
            const int partition = partition_setting(letter);
            if (partition < 0) {
                std::fprintf(stderr, "DOSDRIVE_%c_PARTITION must be a partition number from 1 to 99999.\n", letter);
                ++faults;
                continue;
            }
            table().slots[i].body = make_image_drive(target, partition, why, &table().slots[i].placement, changes);
        } else {
            why = "not a directory, disk image or block device";
        }
        if (!table().slots[i].body) {
            std::fprintf(stderr, "%s=%s: %s.\n", variable.c_str(), shown(target, text_source::host).c_str(),
                         why.c_str());
            ++faults;
        }
    }
    if (faults) return 1;
    find_shell_directory();
    return 0;
}

namespace {

// Applies the components of text from pos up to end to out.parts, as a path
// is read from left to right: "." stays, ".." goes up (an error at the root).
error apply_components(const std::string& text, std::size_t pos, std::size_t end, resolved_path& out) {
    while (pos < end) {
        std::size_t stop = pos;
        while (stop < end && text[stop] != '\\' && text[stop] != '/') ++stop;
        const std::size_t length = stop - pos;
        const std::size_t from = pos;
        pos = stop + 1;
        if (length == 0 || (length == 1 && text[from] == '.')) continue;
        if (length == 2 && text[from] == '.' && text[from + 1] == '.') {
            if (out.parts.empty()) return error::path_not_found;
            out.parts.pop_back();
            if (out.dos_parts > out.parts.size()) out.dos_parts = out.parts.size();
            continue;
        }
        // Kept as typed: a host name is matched exactly first.
        out.parts.emplace_back(text, from, length);
    }
    return error::none;
}

}  // namespace

error resolve_text(const std::string& text, resolved_path& out) {
    out = resolved_path{};
    std::size_t pos = 0;
    int index = table().current_index;
    const bool drive_named = text.size() >= 2 && text[1] == ':';
    if (drive_named) {
        const char letter = upper_ascii(text[0]);
        if (letter < 'A' || letter > 'Z') return error::invalid_drive;
        index = letter - 'A';
        pos = 2;
    }
    const bool absolute = pos < text.size() && (text[pos] == '\\' || text[pos] == '/');
    // Without a current directory only a drive and a root say where to go.
    if (!table().start.known && !(drive_named && absolute)) return error::no_current_directory;
    if (drive_at(index) == nullptr) return error::invalid_drive;
    out.drive_index = index;
    if (!absolute) {
        out.parts = table().slots[index].current;
        out.dos_parts = out.parts.size();
        if (pos == text.size() && pos == 0) return error::path_not_found;
        return apply_components(text, pos, text.size(), out);
    }
    // A path from a root resolves the same whatever the current directory:
    // its directory part, when it is the one resolved last, is taken as it
    // was, and only the last component is read.
    std::size_t dir_end = text.size();  // just after the last separator
    while (text[dir_end - 1] != '\\' && text[dir_end - 1] != '/') --dir_end;
    last_directory& memo = table().last_resolved;
    if (memo.valid && memo.text.size() == dir_end && text.compare(0, dir_end, memo.text) == 0) {
        out.parts.reserve(memo.where.parts.size() + 1);  // room for the last component too
        out.parts = memo.where.parts;
        return apply_components(text, dir_end, text.size(), out);
    }
    if (error err = apply_components(text, pos, dir_end, out); err != error::none) return err;
    memo.valid = false;
    memo.text.assign(text, 0, dir_end);
    memo.where = out;
    memo.valid = true;
    return apply_components(text, dir_end, text.size(), out);
}

// An image drive keeps its changes in memory until they are written back:
// a signal that came now would lose them, so it waits for the write-back.
void hold_signals_for_change(drive& d) {
    if (d.volume() != nullptr) signals::hold_until_end();
}

std::string format_dos_path(int drive_index, const drive_path& parts) {
    std::string out;
    out += static_cast<char>('A' + drive_index);
    out += ":\\";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '\\';
        out += upper_ascii(parts[i]);
    }
    return out;
}

}  // namespace dos
