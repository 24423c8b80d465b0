/*
 * Resets a job's stop and running flags and its job word.
 */
#include "engine/core/Job.h"

namespace PL {

void Job::Init() {
    m_stop = 0;
    m_running = 0;
    jobWord = 0;
}

} // namespace PL
