/*
 * Each job creates its own lifetime token and releases it on destruction.
 */
#include "ui/StoppableJob.h"

namespace halvora::ui {

StoppableJob::StoppableJob() : m_lifetime(std::make_shared<int>(0))
{}

StoppableJob::~StoppableJob() = default;

}  // namespace halvora::ui
