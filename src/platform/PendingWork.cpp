/*
 * Keeps probes in a map under one lock, keyed by increasing ids. A registration holds the map
 * weakly along with its id, so dropping it erases only its own probe, and does nothing once the
 * PendingWork is gone.
 */
#include "platform/PendingWork.h"

#include "base/Mutex.h"

namespace ulvo {

struct PendingWork::Registration::Probes {
    Mutex mutex;
    std::uint64_t nextId GUARDED_BY(mutex) = 1;
    std::map<std::uint64_t, Probe> probes GUARDED_BY(mutex);
};

PendingWork::Registration& PendingWork::Registration::operator=(Registration&& other) noexcept {
    if (this != &other) {
        reset();
        probes_ = std::move(other.probes_);
        id_ = other.id_;
    }
    return *this;
}

void PendingWork::Registration::reset() {
    if (const auto probes = probes_.lock()) {
        const MutexLock lock(probes->mutex);
        probes->probes.erase(id_);
    }
    probes_.reset();
}

PendingWork::PendingWork() : probes_(std::make_shared<Registration::Probes>()) {}

PendingWork::Registration PendingWork::add(Probe probe) {
    const MutexLock lock(probes_->mutex);
    const std::uint64_t id = probes_->nextId++;
    probes_->probes.emplace(id, std::move(probe));
    return Registration(probes_, id);
}

std::size_t PendingWork::count() const {
    const MutexLock lock(probes_->mutex);
    std::size_t total = 0;
    // The probes run with the lock held, so a registration dropped on another thread waits until
    // the sum is done.
    for (const auto& [id, probe] : probes_->probes)
        total += probe();
    return total;
}

}  // namespace ulvo
