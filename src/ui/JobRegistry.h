#pragma once

#include <memory>
#include <vector>

namespace halvora::ui {

class StoppableJob;

// The jobs the quit guard asks about, held weakly in registration order: the
// registry never keeps a view model alive. Main thread only, no lock.
class JobRegistry {
public:
    static JobRegistry& shared();

    // Drops the boxes of released jobs, then appends `job` unless this very
    // object is already registered.
    void registerJob(StoppableJob& job);
    // Drops the boxes of released jobs and of `job`; the rest keep their order.
    void unregisterJob(StoppableJob& job);
    // The registered jobs that still exist and run, in registration order.
    // Boxes of released jobs stay until the next register or unregister.
    std::vector<StoppableJob*> runningJobs() const;

    std::size_t boxCount() const { return m_boxes.size(); }

private:
    struct Box {
        std::weak_ptr<const void> alive;
        StoppableJob* job = nullptr;  // valid only while `alive` has not expired
    };
    void dropReleased();

    std::vector<Box> m_boxes;
};

}  // namespace halvora::ui
