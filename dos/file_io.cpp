// Files by DOS path. Every operation that starts work first honours a signal
// held for the temporary files (see temporary_file).
#include "dos/drive_table.h"

namespace dos {

// Holds the drive's open file; a file counts as open only when this exists and its body is set, so
// close can reset the body while keeping the impl.
struct file::impl {
    std::unique_ptr<drive_file> body;
};

file::file() = default;
file::~file() {
    // A close that fails here has no one to hear it: a file whose writes
    // matter is closed by its owner, who hears the result.
    if (body && body->body) (void)body->body->close();
}
file::file(file&&) noexcept = default;
file& file::operator=(file&&) noexcept = default;

bool file::is_open() const { return body && body->body; }

// got is cleared before the handle check, so a caller sees 0 bytes even when the file is not open.
error file::read(void* buffer, std::size_t size, std::size_t& got) {
    stop_if_interrupted();
    got = 0;
    if (!is_open()) return error::invalid_handle;
    return body->body->read(buffer, size, got);
}

error file::write(const void* buffer, std::size_t size) {
    stop_if_interrupted();
    if (!is_open()) return error::invalid_handle;
    return body->body->write(buffer, size);
}

// Unlike read, write and flush, seek, size and truncate start no check for an interrupt.
error file::seek(std::uint64_t offset) {
    if (!is_open()) return error::invalid_handle;
    return body->body->seek(offset);
}

error file::size(std::uint64_t& out) {
    if (!is_open()) return error::invalid_handle;
    return body->body->size(out);
}

error file::truncate() {
    if (!is_open()) return error::invalid_handle;
    return body->body->truncate();
}

error file::flush() {
    stop_if_interrupted();
    if (!is_open()) return error::invalid_handle;
    return body->body->flush();
}

// The body is reset whatever close returns, so a second close gives invalid_handle and the
// destructor does not close it again.
error file::close() {
    if (!is_open()) return error::invalid_handle;
    const error result = body->body->close();
    body->body.reset();
    return result;
}

namespace {

error locate_file(const std::string& path, resolved_path& where, drive*& d) {
    // An unknown drive is reported as path_not_found; a path with no parts after the drive (its
    // root) gives access_denied.
    if (error err = resolve_text(path, where); err != error::none) return err == error::invalid_drive ? error::path_not_found : err;
    if (where.parts.empty()) return error::access_denied;
    d = drive_at(where.drive_index);
    return error::none;
}

}  // namespace

error open_file(const std::string& path, open_mode mode, file& out) {
    stop_if_interrupted();
    // out is emptied first, so on any failure below it is left not open.
    out = file();
    resolved_path where;
    drive* d = nullptr;
    if (error err = locate_file(path, where, d); err != error::none) return err;
    std::unique_ptr<drive_file> opened;
    // Signals are held only for modes other than read, before the drive changes anything.
    if (mode != open_mode::read) hold_signals_for_change(*d);
    if (error err = d->open(where.parts, mode, opened); err != error::none) return err;
    out.body = std::make_unique<file::impl>();
    out.body->body = std::move(opened);
    return error::none;
}

error create_file(const std::string& path, file& out) {
    stop_if_interrupted();
    out = file();
    resolved_path where;
    drive* d = nullptr;
    if (error err = locate_file(path, where, d); err != error::none) return err;
    std::unique_ptr<drive_file> opened;
    hold_signals_for_change(*d);
    if (error err = d->create(where.parts, opened); err != error::none) return err;
    out.body = std::make_unique<file::impl>();
    out.body->body = std::move(opened);
    return error::none;
}

error rename_file(const std::string& from, const std::string& to) {
    stop_if_interrupted();
    resolved_path source, target;
    drive* d = nullptr;
    drive* d2 = nullptr;
    if (error err = locate_file(from, source, d); err != error::none) return err;
    if (error err = locate_file(to, target, d2); err != error::none) return err;
    // Both paths are resolved first, so an error in either is returned before the drive check; for
    // example, a source on drive A and a target on drive B give not_same_device.
    if (source.drive_index != target.drive_index) return error::not_same_device;
    hold_signals_for_change(*d);
    return d->rename(source.parts, target.parts);
}

}  // namespace dos
