/*
 * Looks up many entries of one host directory without following links, each giving its status or
 * an errno. When built with liburing, a single ring is set up lazily at the first lookup of two or
 * more names. Names go through it in batches of up to its depth, each completion landing in the
 * ring's own statx slot and then copied into a struct stat. If the ring cannot be set up, the
 * plain fstatat loop is used from then on. A failed submit or wait also hands the rest of the
 * names to that loop.
 */
#include "dos/host_lookups.h"

#include <fcntl.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef VTOOLS_HAVE_LIBURING
#include <liburing.h>
#endif

namespace dos {
namespace {

// from lets a ring that fails part way on hand over the batch it was on and everything after it;
// earlier entries keep what the ring gave.
void look_up_plainly(int dir_fd, const std::vector<const char*>& names, std::vector<entry_lookup>& out,
                     std::size_t from) {
    for (std::size_t k = from; k < names.size(); ++k) {
        entry_lookup& e = out[k];
        e.error = ::fstatat(dir_fd, names[k], &e.st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
    }
}

#ifdef VTOOLS_HAVE_LIBURING

// One ring for the run, set up at the first use; when the kernel refuses it
// (ENOSYS, EPERM in a container) the plain calls are used from then on.
class lookup_ring {
public:
    static constexpr unsigned DEPTH = 256;
    ~lookup_ring() {
        if (state_ == state::ready) io_uring_queue_exit(&ring_);
    }
    // Where the kernel writes what it found: the ring's own, so that it
    // outlives every lookup in flight.
    struct statx found[DEPTH];

    // io_uring_queue_init is tried only once; a refusal is remembered and every later call gets
    // null.
    io_uring* get() {
        if (state_ == state::untried)
            state_ = io_uring_queue_init(DEPTH, &ring_, 0) == 0 ? state::ready : state::refused;
        return state_ == state::ready ? &ring_ : nullptr;
    }

private:
    enum class state { untried, ready, refused };
    state state_ = state::untried;
    io_uring ring_{};
};

lookup_ring ring;

// Only mode, inode, device, link count, owner, group, size and modification time are carried over;
// every other field is zero.
void copy_status(const struct statx& x, struct stat& st) {
    std::memset(&st, 0, sizeof st);
    st.st_mode = x.stx_mode;
    st.st_ino = x.stx_ino;
    st.st_dev = makedev(x.stx_dev_major, x.stx_dev_minor);
    st.st_nlink = x.stx_nlink;
    st.st_uid = x.stx_uid;
    st.st_gid = x.stx_gid;
    st.st_size = static_cast<off_t>(x.stx_size);
    st.st_mtim.tv_sec = x.stx_mtime.tv_sec;
    st.st_mtim.tv_nsec = x.stx_mtime.tv_nsec;
}

#endif

}  // namespace

void look_up_entries(int dir_fd, const std::vector<const char*>& names, std::vector<entry_lookup>& out) {
    out.resize(names.size());
#ifdef VTOOLS_HAVE_LIBURING
    // A single name goes to the plain call.
    io_uring* r = names.size() > 1 ? ring.get() : nullptr;
    if (r != nullptr) {
        struct statx* found = ring.found;
        // Batches of DEPTH: 600 names give 256, 256 and 88.
        for (std::size_t first = 0; first < names.size(); first += lookup_ring::DEPTH) {
            const std::size_t count = std::min<std::size_t>(lookup_ring::DEPTH, names.size() - first);
            for (std::size_t k = 0; k < count; ++k) {
                io_uring_sqe* sqe = io_uring_get_sqe(r);
                io_uring_prep_statx(sqe, dir_fd, names[first + k], AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS,
                                    &found[k]);
                // Completions may come back out of order, so each one carries its index in the
                // batch, which finds both found[k] and out[first + k].
                io_uring_sqe_set_data64(sqe, k);
            }
            std::size_t done = 0;
            // If submission fails, the whole batch is redone with the plain calls.
            if (io_uring_submit_and_wait(r, static_cast<unsigned>(count)) < 0) {
                look_up_plainly(dir_fd, names, out, first);
                return;
            }
            while (done < count) {
                io_uring_cqe* cqe = nullptr;
                const int waited = io_uring_wait_cqe(r, &cqe);
                // An interrupted wait is retried without counting anything done.
                if (waited == -EINTR) continue;
                if (waited != 0) {
                    look_up_plainly(dir_fd, names, out, first);
                    return;
                }
                const std::size_t k = io_uring_cqe_get_data64(cqe);
                entry_lookup& e = out[first + k];
                // The ring reports a failure as a negative errno, so its sign is flipped to match
                // look_up_plainly.
                e.error = cqe->res < 0 ? -cqe->res : 0;
                if (e.error == 0) copy_status(found[k], e.st);
                io_uring_cqe_seen(r, cqe);
                ++done;
            }
        }
        return;
    }
#endif
    look_up_plainly(dir_fd, names, out, 0);
}

}  // namespace dos
