#include "ui/JobRegistry.h"

#include "ui/StoppableJob.h"

#include <algorithm>

namespace halvora::ui {

JobRegistry& JobRegistry::shared()
{
    static JobRegistry registry;
    return registry;
}

void JobRegistry::dropReleased()
{
    std::erase_if(m_boxes, [](const Box& box) { return box.alive.expired(); });
}

void JobRegistry::registerJob(StoppableJob& job)
{
    dropReleased();
    if (std::any_of(m_boxes.begin(), m_boxes.end(), [&](const Box& box) { return box.job == &job; }))
        return;
    m_boxes.push_back({job.lifetime(), &job});
}

void JobRegistry::unregisterJob(StoppableJob& job)
{
    dropReleased();
    std::erase_if(m_boxes, [&](const Box& box) { return box.job == &job; });
}

std::vector<StoppableJob*> JobRegistry::runningJobs() const
{
    std::vector<StoppableJob*> jobs;
    for (const Box& box : m_boxes) {
        // A new object may live at a released job's address: the lifetime
        // token, not the pointer, says whether the box is still good.
        if (auto alive = box.alive.lock(); alive && box.job->running())
            jobs.push_back(box.job);
    }
    return jobs;
}

}  // namespace halvora::ui
