/*
 * Creates each job's shared lifetime token when the job is constructed.
 */
#include "app/StoppableJob.h"

namespace halvora::app {

StoppableJob::StoppableJob() : m_lifetime(std::make_shared<int>(0)) {}

StoppableJob::~StoppableJob() = default;

}  // namespace halvora::app
