// Files by DOS path. Every operation that starts work first honours a signal
// held for the temporary files (see temporary_file).
#include "dos/drive_table.h"

namespace dos {

struct file::impl {
    std::unique_ptr<drive_file> body;
};

file::file() = default;
file::~file() {
    if (body && body->body) body->body->close();
}
file::file(file&&) noexcept = default;
file& file::operator=(file&&) noexcept = default;

bool file::is_open() const { return body && body->body; }

int file::read(void* buffer, std::size_t size, std::size_t& got) {
    stop_if_interrupted();
    got = 0;
    if (!is_open()) return ERROR_INVALID_HANDLE;
    return body->body->read(buffer, size, got);
}

int file::write(const void* buffer, std::size_t size) {
    stop_if_interrupted();
    if (!is_open()) return ERROR_INVALID_HANDLE;
    return body->body->write(buffer, size);
}

int file::seek(std::uint64_t offset) {
    if (!is_open()) return ERROR_INVALID_HANDLE;
    return body->body->seek(offset);
}

int file::size(std::uint64_t& out) {
    if (!is_open()) return ERROR_INVALID_HANDLE;
    return body->body->size(out);
}

int file::truncate() {
    if (!is_open()) return ERROR_INVALID_HANDLE;
    return body->body->truncate();
}

int file::flush() {
    stop_if_interrupted();
    if (!is_open()) return ERROR_INVALID_HANDLE;
    return body->body->flush();
}

int file::close() {
    if (!is_open()) return ERROR_INVALID_HANDLE;
    const int result = body->body->close();
    body->body.reset();
    return result;
}

namespace {

int locate_file(const std::string& path, resolved_path& where, drive*& d) {
    if (int err = resolve_text(path, where)) return err == ERROR_INVALID_DRIVE ? ERROR_PATH_NOT_FOUND : err;
    if (where.parts.empty()) return ERROR_ACCESS_DENIED;
    d = drive_at(where.drive_index);
    return DOS_OK;
}

}  // namespace

int open_file(const std::string& path, open_mode mode, file& out) {
    stop_if_interrupted();
    out = file();
    resolved_path where;
    drive* d = nullptr;
    if (int err = locate_file(path, where, d)) return err;
    std::unique_ptr<drive_file> opened;
    if (mode != open_mode::read) hold_signals_for_change(*d);
    if (int err = d->open(where.parts, mode, opened)) return err;
    out.body = std::make_unique<file::impl>();
    out.body->body = std::move(opened);
    return DOS_OK;
}

int create_file(const std::string& path, file& out) {
    stop_if_interrupted();
    out = file();
    resolved_path where;
    drive* d = nullptr;
    if (int err = locate_file(path, where, d)) return err;
    std::unique_ptr<drive_file> opened;
    hold_signals_for_change(*d);
    if (int err = d->create(where.parts, opened)) return err;
    out.body = std::make_unique<file::impl>();
    out.body->body = std::move(opened);
    return DOS_OK;
}

int rename_file(const std::string& from, const std::string& to) {
    stop_if_interrupted();
    resolved_path source, target;
    drive* d = nullptr;
    drive* d2 = nullptr;
    if (int err = locate_file(from, source, d)) return err;
    if (int err = locate_file(to, target, d2)) return err;
    if (source.drive_index != target.drive_index) return ERROR_NOT_SAME_DEVICE;
    hold_signals_for_change(*d);
    return d->rename(source.parts, target.parts);
}

}  // namespace dos
