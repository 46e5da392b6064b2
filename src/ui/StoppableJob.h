#pragma once

#include <QString>

#include <memory>

namespace halvora::ui {

// A long-running job that the quit guard may stop: an imaging run or a
// benchmark. A job is known by its object identity; the registry holds it
// only through lifetime(), so a released job drops out by itself.
class StoppableJob {
public:
    StoppableJob();
    virtual ~StoppableJob();
    StoppableJob(const StoppableJob&) = delete;
    StoppableJob& operator=(const StoppableJob&) = delete;

    // The job's display title in the current language.
    virtual QString jobTitle() const = 0;
    // True while a run is under way.
    virtual bool running() const = 0;
    // Asks the job to stop and returns at once; running() turns false when
    // the job has ended in its own time.
    virtual void requestStop() = 0;

    // Expires when the job object is destroyed.
    std::weak_ptr<const void> lifetime() const { return m_lifetime; }

private:
    std::shared_ptr<const void> m_lifetime;
};

}  // namespace halvora::ui
